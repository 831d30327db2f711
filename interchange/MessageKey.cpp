/*
 * Reduces a message to a 64-bit key made from its kind, numbers, time and text, and collects the
 * keys of the messages in the four kind folders. ReadMessageKeys takes a key stored by an earlier
 * import as it is, and otherwise rebuilds it from the message's properties through the same
 * MessageKey that the import uses. Both sides must feed the same values in the same order, or a
 * known message would look new.
 */
#include "interchange/MessageKey.h"

#include "foundation/FatalError.h"
#include "interchange/InterchangeText.h"
#include "platform/base/FileTime.h"
#include "store/TableRows.h"
#include "store/xStore.h"

namespace interchange {
namespace {

// The offset basis and prime of 64-bit FNV-1a. Imported messages carry their keys in the store, so
// changing these or the mixing order would make the stored keys match nothing.
constexpr std::uint64_t kOffset = 14695981039346656037ULL;
constexpr std::uint64_t kPrime = 1099511628211ULL;

// The multiplication is meant to wrap modulo 2^64, which is well defined for unsigned values.
void Mix(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= kPrime;
    }
}

// The numbers "12" and "3" would otherwise feed the same characters as "1" and "23"; the lengths
// 2, 1 and 1, 2 tell them apart. The fixed 64-bit length keeps the key independent of the width of
// size_t.
void MixText(std::uint64_t& hash, std::u16string_view text) {
    // The length first, so that no two lists of texts run together alike.
    std::uint64_t length = text.size();
    Mix(hash, &length, sizeof length);
    Mix(hash, text.data(), text.size() * sizeof(char16_t));
}

constexpr char16_t kPlace[] = u"ReadMessageKeys";

// Gives the addresses in table order, which matters because MessageKey depends on the order. A
// message that cannot be opened yields an empty list and is still keyed by its other values.
std::vector<std::u16string> RecipientNumbers(IMAPISession* session, const SBinary& id) {
    std::vector<std::u16string> numbers;
    ULONG type = 0;
    ComPtr<IUnknown> object;
    if (FAILED(session->OpenEntry(id.cb, id.lpb, nullptr, 0, &type, object.Put())) || type != MAPI_MESSAGE) {
        return numbers;  // gone meanwhile
    }
    // The cast rests on the MAPI_MESSAGE check above; object keeps the reference.
    auto* message = static_cast<IMessage*>(object.Get());
    ComPtr<IMAPITable> table;
    if (FAILED(message->GetRecipientTable(0, table.Put()))) return numbers;
    const ULONG columns[] = {PR_EMAIL_ADDRESS};
    SPropTagArray columnArray{1, columns};
    if (FAILED(table->SetColumns(&columnArray, 0))) FatalError(u"SetColumns failed.", kPlace);
    while (RowSet row = NextRow(table.Get())) {
        const SPropValue& value = row->aRow[0].lpProps[0];
        // A missing property comes back under an error tag, so the tag is compared before the
        // value is read.
        if (value.ulPropTag == PR_EMAIL_ADDRESS && value.Value.lpszW != nullptr) numbers.emplace_back(value.Value.lpszW);
    }
    return numbers;
}

}  // namespace

// The same text at the same time gives different keys when sent and when received, because the
// kind goes in first.
std::uint64_t MessageKey(MessageKind kind, const std::vector<std::u16string>& numbers, std::int64_t time,
                         std::u16string_view text) {
    std::uint64_t hash = kOffset;
    auto kindNumber = static_cast<std::uint32_t>(kind);
    Mix(hash, &kindNumber, sizeof kindNumber);
    std::uint64_t count = numbers.size();
    Mix(hash, &count, sizeof count);
    for (const std::u16string& number : numbers) MixText(hash, number);
    Mix(hash, &time, sizeof time);
    MixText(hash, text);
    return hash;
}

std::unordered_set<std::uint64_t> ReadMessageKeys(IMAPISession* session) {
    std::unordered_set<std::uint64_t> keys;
    xStore store;
    for (MessageKind kind : {MessageKind::kReceived, MessageKind::kSent, MessageKind::kDraft, MessageKind::kOutbox}) {
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(session, KindFolder(kind)));
        ComPtr<IMAPITable> contents;
        if (FAILED(folder->GetContentsTable(0, contents.Put()))) FatalError(u"GetContentsTable failed.", kPlace);
        // The order here fixes the indexes 0 to 4 used on each row below.
        const ULONG columns[] = {PR_ENTRYID, PR_QUILLMOOR_IMPORT_KEY, PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS,
                                 PR_MESSAGE_DELIVERY_TIME};
        SPropTagArray columnArray{5, columns};
        if (FAILED(contents->SetColumns(&columnArray, 0))) FatalError(u"SetColumns failed.", kPlace);
        while (RowSet row = NextRow(contents.Get())) {
            const SPropValue* values = row->aRow[0].lpProps;
            // A stored key still matches the file after the message's text or folder among these
            // four has changed. The cast restores the unsigned key bit for bit, so a stored -1
            // becomes the largest 64-bit value.
            if (values[1].ulPropTag == PR_QUILLMOOR_IMPORT_KEY) {
                keys.insert(static_cast<std::uint64_t>(values[1].Value.li));
                continue;
            }
            std::u16string text = values[2].ulPropTag == PR_SUBJECT && values[2].Value.lpszW != nullptr
                                      ? std::u16string(values[2].Value.lpszW)
                                      : std::u16string();
            std::int64_t time = values[4].ulPropTag == PR_MESSAGE_DELIVERY_TIME
                                    ? TicksToMilliseconds(platform::FileTimeToTicks(values[4].Value.ft))
                                    : 0;
            std::vector<std::u16string> numbers;
            if (kind == MessageKind::kReceived) {
                // An empty sender adds no number, so the key equals that of a message with an
                // empty number list, not of one with a single empty number.
                if (values[3].ulPropTag == PR_SENDER_EMAIL_ADDRESS && values[3].Value.lpszW != nullptr &&
                    values[3].Value.lpszW[0] != u'\0') {
                    numbers.emplace_back(values[3].Value.lpszW);
                }
            } else if (values[0].ulPropTag == PR_ENTRYID) {
                numbers = RecipientNumbers(session, values[0].Value.bin);
            }
            keys.insert(MessageKey(kind, numbers, time, text));
        }
    }
    return keys;
}

}  // namespace interchange
