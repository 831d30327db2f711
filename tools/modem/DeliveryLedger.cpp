/*
 * Keeps one registry value per incoming message, named by EntryName and holding a state word,
 * followed by an entry id in all states but pending. The Mark methods replace that value through
 * Write, Lookup parses it back, and both share one lazily opened key. Nothing here enforces the
 * order of the states; the caller has to mark them in turn. A message without a timestamp gets no
 * entry at all, and FindInReceiveFolder does not search for it.
 */
#include "tools/modem/DeliveryLedger.h"

#include <cstdint>
#include <cstdio>

#include "platform/base/FileTime.h"
#include "platform/device/Registry.h"
#include "platform/base/Utf.h"

namespace modem {
namespace {

constexpr char16_t kLedgerKey[] = u"\\Software\\Quillmoor\\Modem\\Delivered";
// These words are stored on the device: if one changes, entries already written with it read as
// kUnknown. The trailing space of the prefixes belongs to them, so that the id starts right after.
constexpr char16_t kPending[] = u"pending";
constexpr char16_t kReceivedPrefix[] = u"received ";
constexpr char16_t kTakenPrefix[] = u"taken ";
constexpr char16_t kDonePrefix[] = u"stored ";

// The result becomes part of a stored value name, so it must stay the same across runs and builds,
// which std::hash does not promise.
std::uint64_t TextHash(const std::u16string& text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
    for (char16_t unit : text) {
        hash ^= static_cast<std::uint64_t>(unit);
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

DeliveryLedger::~DeliveryLedger() {
    if (key_ != nullptr) RegCloseKey(key_);
}

HKEY DeliveryLedger::Key() const {
    // A failed open leaves key_ null, so the next call tries again.
    if (key_ == nullptr && RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLedgerKey, &key_) != ERROR_SUCCESS) key_ = nullptr;
    return key_;
}

bool DeliveryLedger::Write(const phone::IncomingSms& sms, const std::u16string& value) {
    HKEY key = Key();
    // The size is in bytes and counts the terminating null: "pending" is 7 units, so (7 + 1) * 2 =
    // 16 bytes.
    return key != nullptr && RegSetValueExW(key, EntryName(sms), REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

std::u16string DeliveryLedger::EntryName(const phone::IncomingSms& sms) {
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(TextHash(sms.text)));
    std::uint64_t ticks = sms.timestamp ? platform::FileTimeToTicks(*sms.timestamp) : 0;
    // For the text "Hi" from +3630111 the name is the ticks, then "|+3630111|", 16 hex digits and
    // "|2". The length also keeps apart texts of different length whose hashes are equal.
    return platform::FromUtf8(std::to_string(ticks)) + u"|" + sms.from + u"|" + platform::FromUtf8(hash) + u"|" +
           platform::FromUtf8(std::to_string(sms.text.size()));
}

DeliveryLedger::State DeliveryLedger::Lookup(const phone::IncomingSms& sms, phone::EntryId* entryId) const {
    if (!sms.timestamp) return State::kUnknown;
    HKEY key = Key();
    char16_t buffer[64] = {};
    DWORD type = 0;
    // One unit of the zeroed buffer is held back, so the text in it stays terminated: 126 of the
    // 128 bytes are offered, room for 63 units.
    DWORD size = sizeof buffer - sizeof(char16_t);
    // The value is "pending", or "received ", "taken " or "stored " and an
    // entry id; its start says which.
    LONG status = key == nullptr ? ERROR_FILE_NOT_FOUND
                                 : RegQueryValueExW(key, EntryName(sms), &type, reinterpret_cast<BYTE*>(buffer), &size);
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || type != REG_SZ) return State::kUnknown;
    std::u16string value(buffer);
    if (value == kPending) return State::kPending;
    State state = State::kUnknown;
    std::size_t idAt = 0;
    if (value.starts_with(kReceivedPrefix)) {
        state = State::kReceived;
        // For "received AB12" idAt is 9, and the substr below yields "AB12".
        idAt = std::char_traits<char16_t>::length(kReceivedPrefix);
    } else if (value.starts_with(kTakenPrefix)) {
        state = State::kTaken;
        idAt = std::char_traits<char16_t>::length(kTakenPrefix);
    } else if (value.starts_with(kDonePrefix)) {
        state = State::kDone;
        idAt = std::char_traits<char16_t>::length(kDonePrefix);
    }
    // For kUnknown and kPending *entryId is left untouched, so callers must look at the state
    // first. An id that does not parse becomes an empty one.
    if (state != State::kUnknown && entryId != nullptr) {
        *entryId = phone::ParseEntryIdHex(platform::ToUtf8(value.substr(idAt))).value_or(phone::EntryId());
    }
    return state;
}

// Having no timestamp counts as success, since there is nothing to write; false therefore means
// that the registry failed.
bool DeliveryLedger::MarkPending(const phone::IncomingSms& sms) { return !sms.timestamp || Write(sms, kPending); }

bool DeliveryLedger::MarkReceived(const phone::IncomingSms& sms, const phone::EntryId& entryId) {
    return !sms.timestamp || Write(sms, kReceivedPrefix + platform::FromUtf8(phone::EntryIdHex(entryId)));
}

bool DeliveryLedger::MarkTaken(const phone::IncomingSms& sms, const phone::EntryId& entryId) {
    return !sms.timestamp || Write(sms, kTakenPrefix + platform::FromUtf8(phone::EntryIdHex(entryId)));
}

bool DeliveryLedger::MarkDone(const phone::IncomingSms& sms, const phone::EntryId& entryId) {
    return !sms.timestamp || Write(sms, kDonePrefix + platform::FromUtf8(phone::EntryIdHex(entryId)));
}

std::optional<phone::EntryId> DeliveryLedger::FindInReceiveFolder(phone::PhoneSession& session,
                                                                  const phone::IncomingSms& sms) {
    if (!sms.timestamp) return std::nullopt;
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return std::nullopt;
    ULONG size = 0;
    ENTRYID* raw = nullptr;
    if (FAILED(store->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr))) return std::nullopt;
    // The id is copied because the store's buffer is freed on the next line.
    phone::EntryId inboxId(raw, raw + size);
    MAPIFreeBuffer(raw);
    ComPtr<IMAPIFolder> inbox = phone::OpenFolder(session.Get(), inboxId);
    ComPtr<IMAPITable> table;
    if (!inbox || FAILED(inbox->GetContentsTable(0, table.Put()))) return std::nullopt;
    // The order of the columns fixes the indexes p[0] to p[3] used below; change both together.
    static const ULONG kColumns[] = {PR_SENDER_EMAIL_ADDRESS, PR_SUBJECT, PR_MESSAGE_DELIVERY_TIME, PR_ENTRYID};
    SPropTagArray columns{4, kColumns};
    SRowSet* rowsRaw = nullptr;
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &rowsRaw))) {
        return std::nullopt;
    }
    RowSet rows(rowsRaw);
    std::uint64_t wanted = platform::FileTimeToTicks(*sms.timestamp);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* p = rows->aRow[i].lpProps;
        if (phone::TextValue(p[0], PR_SENDER_EMAIL_ADDRESS) != sms.from) continue;
        if (phone::TextValue(p[1], PR_SUBJECT) != sms.text) continue;
        // The tag is checked first because a row without a delivery time carries another tag
        // there, and its ft would mean nothing. Times are compared as ticks, the form EntryName
        // uses.
        if (p[2].ulPropTag == PR_MESSAGE_DELIVERY_TIME && platform::FileTimeToTicks(p[2].Value.ft) == wanted) {
            return phone::BinaryValue(p[3], PR_ENTRYID);
        }
    }
    return std::nullopt;
}

}  // namespace modem
