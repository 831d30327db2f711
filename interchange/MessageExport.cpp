/*
 * Exports the messages of a MAPI session's stores to one file, as Android XML or as CSV.
 * ExportMessagesToFile gathers the folders, narrows them to those asked for, collects all entry
 * ids, then has ReadMessage turn each into a ForeignMessage for the RecordWriter of the chosen
 * format. A writer is called in the order Begin, Write, End, and End gets the sum of what the
 * Write calls returned. Output goes to a ".part" file that takes the target's name only when
 * everything was written. File errors and unknown folder names come back in the report, while
 * failed MAPI table and property calls go to FatalError.
 */
#include "interchange/MessageExport.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "foundation/FatalError.h"
#include "interchange/CsvMessages.h"
#include "interchange/ForeignMessage.h"
#include "interchange/InterchangeText.h"
#include "interchange/MessageImport.h"
#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"
#include "platform/contacts/ContactStore.h"
#include "platform/messaging/SenderAddress.h"
#include <map>
#include "store/TableRows.h"

namespace interchange {
namespace {

constexpr char16_t kPlace[] = u"ExportMessages";
// Display name of the store that ShownFolders leaves out; its folders therefore cannot be named
// for an export either.
constexpr char16_t kHiddenStore[] = u"Hided";

using EntryId = std::vector<BYTE>;

// The path is the store's name followed by the folder names, joined with "/". An empty kind means
// that the flags of each message decide.
struct FolderToExport {
    std::u16string path;
    EntryId id;
    std::optional<MessageKind> kind;  // the SMS store's folder of a kind
};

// MAPI marks a property it could not deliver by a different tag, so the tag is compared before the
// value is touched. The bytes are copied, which lets the id outlive the row it came from.
EntryId BinaryOf(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag) return {};
    return EntryId(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

// A null pointer is caught as well, since a string must not be built from one.
std::u16string TextOf(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag || value.Value.lpszW == nullptr) return {};
    return value.Value.lpszW;
}

// The values come back in the order of `tags`, and callers index them by that position. A property
// that is missing is only a warning to GetProps, not a failure, so callers still have to check the
// tag of each value.
MapiBuffer<SPropValue> Props(IMAPIProp* object, std::initializer_list<ULONG> tags) {
    std::vector<ULONG> list(tags);
    SPropTagArray array{static_cast<ULONG>(list.size()), list.data()};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(object->GetProps(&array, MAPI_UNICODE, &count, &raw)) || raw == nullptr) {
        MAPIFreeBuffer(raw);
        FatalError(u"GetProps failed.", kPlace);
    }
    return MapiBuffer<SPropValue>(raw);
}

// Gives null when the entry cannot be opened and when it is of another type than `wanted`, so
// every caller tests the result before use.
template <typename T>
ComPtr<T> Open(IMAPISession* session, const EntryId& id, ULONG wanted) {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    if (FAILED(session->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &type, object.Put())) ||
        type != wanted) {
        return nullptr;
    }
    return object.As<T>();
}

// Every folder below `folderId`, depth first, with its path.
void CollectFolders(IMAPISession* session, const EntryId& folderId, const std::u16string& path,
                    std::vector<FolderToExport>& out) {
    ComPtr<IMAPIFolder> folder = Open<IMAPIFolder>(session, folderId, MAPI_FOLDER);
    // A folder that cannot be opened is passed over together with everything below it.
    if (!folder) return;
    ComPtr<IMAPITable> hierarchy;
    if (FAILED(folder->GetHierarchyTable(0, hierarchy.Put()))) FatalError(u"GetHierarchyTable failed.", kPlace);
    // The order of the columns fixes the positions read from each row below: 0 is the id, 1 the
    // name.
    const ULONG columns[] = {PR_ENTRYID, PR_DISPLAY_NAME};
    SPropTagArray array{2, columns};
    if (FAILED(hierarchy->SetColumns(&array, 0))) FatalError(u"SetColumns failed.", kPlace);
    while (RowSet row = NextRow(hierarchy.Get())) {
        const SPropValue* values = row->aRow[0].lpProps;
        FolderToExport sub{path + u"/" + TextOf(values[1], PR_DISPLAY_NAME), BinaryOf(values[0], PR_ENTRYID), {}};
        out.push_back(sub);
        // The recursion gets the id and path of the local copy, not of the element in `out`,
        // because the vector may move its elements as it grows. Parents stand ahead of their
        // subfolders.
        CollectFolders(session, sub.id, sub.path, out);
    }
}

// Every folder of every shown store.
std::vector<FolderToExport> ShownFolders(IMAPISession* session) {
    std::vector<FolderToExport> folders;
    ComPtr<IMAPITable> stores;
    if (FAILED(session->GetMsgStoresTable(0, stores.Put()))) FatalError(u"GetMsgStoresTable failed.", kPlace);
    const ULONG columns[] = {PR_ENTRYID, PR_DISPLAY_NAME};
    SPropTagArray array{2, columns};
    if (FAILED(stores->SetColumns(&array, 0))) FatalError(u"SetColumns failed.", kPlace);
    while (RowSet row = NextRow(stores.Get())) {
        std::u16string name = TextOf(row->aRow[0].lpProps[1], PR_DISPLAY_NAME);
        if (name == kHiddenStore) continue;
        EntryId id = BinaryOf(row->aRow[0].lpProps[0], PR_ENTRYID);
        ComPtr<IMsgStore> store;
        if (FAILED(session->OpenMsgStore(0, static_cast<ULONG>(id.size()), id.data(), nullptr, 0, store.Put()))) {
            FatalError(u"OpenMsgStore failed.", kPlace);
        }
        // The walk starts at the root of the store's message folders. The root itself is not
        // listed; the paths below it begin with the store's name.
        MapiBuffer<SPropValue> top = Props(store.Get(), {PR_IPM_SUBTREE_ENTRYID});
        CollectFolders(session, BinaryOf(top[0], PR_IPM_SUBTREE_ENTRYID), name, folders);
    }
    return folders;
}

// The SMS store's folders of the four kinds, by their paths.
void MarkKindFolders(std::vector<FolderToExport>& folders) {
    // Matches whole paths only, so a subfolder of a kind's folder stays unmarked and its messages
    // are judged by their flags.
    for (MessageKind kind : {MessageKind::kReceived, MessageKind::kSent, MessageKind::kDraft, MessageKind::kOutbox}) {
        for (FolderToExport& folder : folders) {
            if (folder.path == KindFolder(kind)) folder.kind = kind;
        }
    }
}

// Used for folders without a kind. Outbox never results from the flags; it comes only from the
// folder's mark.
MessageKind KindOfFlags(ULONG flags) {
    if ((flags & MSGFLAG_FROMME) == 0) return MessageKind::kReceived;
    return (flags & MSGFLAG_UNSENT) != 0 ? MessageKind::kDraft : MessageKind::kSent;
}

std::string Utf8(std::u16string_view text) { return platform::ToUtf8(text); }

// An XML attribute value: markup escaped, line breaks and tabs as
// references (a parser would turn them into spaces), characters that XML
// cannot hold at all replaced.
std::string XmlAttribute(std::string_view text) {
    // One pass over the bytes, so the "&" of a reference just written is not escaped again.
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default:
                // The cast matters where char is signed: without it the bytes of UTF-8 sequences
                // would be negative and be replaced too. The replacement is U+FFFD in UTF-8.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\xEF\xBF\xBD";
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

// The XML records write the word "null" for a value that is absent.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : text; }

// The content type of a part that carries none, from its name.
std::string GuessContentType(std::u16string_view name) {
    // Lower case first, so that "IMG.JPG" matches ".jpg".
    std::string lower = Utf8(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto ends = [&](const char* suffix) {
        std::string s(suffix);
        // The length test comes first, as the subtraction would wrap for a name shorter than the
        // suffix.
        return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    if (ends(".png")) return "image/png";
    if (ends(".gif")) return "image/gif";
    if (ends(".txt")) return "text/plain";
    if (ends(".smil") || ends(".smi")) return "application/smil";
    if (ends(".amr")) return "audio/amr";
    if (ends(".3gp")) return "video/3gpp";
    if (ends(".vcf")) return "text/x-vcard";
    // The result also decides how Mms writes the part: text and SMIL go out as text, everything
    // else, this fallback included, as base64.
    return "application/octet-stream";
}

// A missing time becomes 0, which CsvWriter takes as "no sent time".
std::int64_t MillisecondsOf(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag) return 0;
    return TicksToMilliseconds(platform::FileTimeToTicks(value.Value.ft));
}

// Fills `out` from the message's properties, its recipients and its attachments. False means only
// that the message could not be opened; the caller then goes on with the next one.
bool ReadMessage(IMAPISession* session, const EntryId& id, const FolderToExport& folder, ForeignMessage& out) {
    ComPtr<IMessage> message = Open<IMessage>(session, id, MAPI_MESSAGE);
    if (!message) return false;  // deleted meanwhile
    // The indexes p[0] to p[8] below follow this list, so a new property belongs at its end.
    MapiBuffer<SPropValue> p = Props(message.Get(), {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS, PR_SENDER_NAME,
                                                     PR_MESSAGE_FLAGS, PR_MESSAGE_DELIVERY_TIME,
                                                     PR_LAST_MODIFICATION_TIME, PR_CLIENT_SUBMIT_TIME,
                                                     PR_MESSAGE_CLASS, PR_HASATTACH});
    ULONG flags = p[3].ulPropTag == PR_MESSAGE_FLAGS ? p[3].Value.ul : 0;
    // The folder's kind wins over the flags.
    out.kind = folder.kind.value_or(KindOfFlags(flags));
    out.folder = folder.path;
    out.text = TextOf(p[0], PR_SUBJECT);
    out.read = (flags & MSGFLAG_READ) != 0;
    // A message without a delivery time is dated by its last change.
    out.time = p[4].ulPropTag == PR_MESSAGE_DELIVERY_TIME ? MillisecondsOf(p[4], PR_MESSAGE_DELIVERY_TIME)
                                                          : MillisecondsOf(p[5], PR_LAST_MODIFICATION_TIME);
    out.sentTime = MillisecondsOf(p[6], PR_CLIENT_SUBMIT_TIME);
    out.multimedia = TextOf(p[7], PR_MESSAGE_CLASS) == u"IPM.MMS";
    bool hasAttach = p[8].ulPropTag == PR_HASATTACH && p[8].Value.b != 0;
    if (out.kind == MessageKind::kReceived) {
        // Another program reads the address as a telephone number, so a
        // sender the transport wrote as "Name <number>" goes out as the
        // number alone; the name is the contacts' business.
        std::u16string sender = TextOf(p[1], PR_SENDER_EMAIL_ADDRESS);
        std::u16string number = platform::SenderNumber(sender);
        if (!number.empty()) out.numbers.push_back(number);
        std::u16string name = TextOf(p[2], PR_SENDER_NAME);
        // A name that only repeats the address or the number is not kept. The contact name then
        // stays empty, and ExportMessagesToFile can look it up in the contacts.
        if (name != sender && name != number) out.contactName = name;
    } else {
        ComPtr<IMAPITable> recipients;
        // Without a recipient table the message is still exported, with no numbers.
        if (SUCCEEDED(message->GetRecipientTable(0, recipients.Put()))) {
            const ULONG columns[] = {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME};
            SPropTagArray array{2, columns};
            if (FAILED(recipients->SetColumns(&array, 0))) FatalError(u"SetColumns failed.", kPlace);
            while (RowSet row = NextRow(recipients.Get())) {
                std::u16string number = TextOf(row->aRow[0].lpProps[0], PR_EMAIL_ADDRESS);
                if (!number.empty()) out.numbers.push_back(number);
                // With several recipients the first display name that is not empty stands for the
                // message.
                if (out.contactName.empty()) out.contactName = TextOf(row->aRow[0].lpProps[1], PR_DISPLAY_NAME);
            }
        }
    }
    if (!hasAttach) return true;
    ComPtr<IMAPITable> attachments;
    if (FAILED(message->GetAttachmentTable(0, attachments.Put()))) FatalError(u"GetAttachmentTable failed.", kPlace);
    // Positions 0 to 2 are read below: number, file name and content type.
    const ULONG columns[] = {PR_ATTACH_NUM, PR_ATTACH_FILENAME, PR_ATTACH_MIME_TAG, PR_ATTACH_SIZE};
    SPropTagArray array{4, columns};
    if (FAILED(attachments->SetColumns(&array, 0))) FatalError(u"SetColumns failed.", kPlace);
    while (RowSet row = NextRow(attachments.Get())) {
        const SPropValue* values = row->aRow[0].lpProps;
        MessagePart part;
        part.name = TextOf(values[1], PR_ATTACH_FILENAME);
        std::u16string type = TextOf(values[2], PR_ATTACH_MIME_TAG);
        // The type stored with the attachment goes before a guess from its name.
        part.contentType = type.empty() ? GuessContentType(part.name) : Utf8(type);
        ComPtr<IAttach> attach;
        ULONG number = values[0].ulPropTag == PR_ATTACH_NUM ? values[0].Value.ul : 0;
        if (FAILED(message->OpenAttach(number, nullptr, 0, attach.Put())) || !attach) {
            FatalError(u"OpenAttach failed.", kPlace);
        }
        ComPtr<IStream> stream;
        // An attachment whose data cannot be opened as a stream still becomes a part, with its
        // name and type but no bytes.
        if (SUCCEEDED(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, 0, stream.Put())) && stream) {
            unsigned char buffer[1 << 14];
            ULONG read = 0;
            // Read in blocks of 16 KB; a read of zero bytes marks the end.
            while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
                part.data.insert(part.data.end(), buffer, buffer + read);
            }
        }
        out.parts.push_back(std::move(part));
    }
    return true;
}

// Android numbers its boxes inbox 1, sent 2, draft 3 and outbox 4. The cast needs MessageKind to
// keep that same order, starting at 0.
int AndroidType(MessageKind kind) { return static_cast<int>(kind) + 1; }

// Writes records of one format.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    // Called once, before the first Write; false stops the export.
    virtual bool Begin() = 0;
    // Returns how many records the message became, which can be more than one.
    virtual std::uint64_t Write(const ForeignMessage& message) = 0;
    // Gets the sum of what Write returned, for formats that state their count.
    virtual bool End(std::uint64_t records) = 0;
};

// Writes the XML in one pass with a placeholder for the count and fills that in at the end, so the
// file must be seekable. The file stays the caller's: it is neither opened nor closed here.
class AndroidXmlWriter : public RecordWriter {
public:
    explicit AndroidXmlWriter(std::FILE* file) : file_(file) {}

    bool Begin() override {
        std::fputs("<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n", file_);
        std::fputs("<smses count=\"", file_);
        // The position just after the opening quote, where End writes the digits.
        countAt_ = std::ftell(file_);
        // Ten digits, set when the records are counted: leading zeros read
        // as the same number.
        std::fputs("0000000000\" backup_set=\"quillmoor\" type=\"full\">\n", file_);
        // ftell gives -1 when the file has no position to return to, and then the count could
        // never be set.
        return countAt_ >= 0;
    }

    // An sms element holds a single address, so a text sent to three numbers becomes three
    // records. A multimedia message is one record however many numbers it has.
    std::uint64_t Write(const ForeignMessage& message) override {
        if (message.multimedia || !message.parts.empty()) {
            Mms(message);
            return 1;
        }
        if (message.kind == MessageKind::kReceived || message.numbers.size() <= 1) {
            // Without a number the record is still written, with an empty address.
            Sms(message, message.numbers.empty() ? std::u16string() : message.numbers[0]);
            return 1;
        }
        for (const std::u16string& number : message.numbers) Sms(message, number);
        return message.numbers.size();
    }

    bool End(std::uint64_t records) override {
        std::fputs("</smses>\n", file_);
        // The count is written over the placeholder with exactly as many digits: 42 becomes
        // 0000000042, so nothing after it shifts.
        if (std::fseek(file_, countAt_, SEEK_SET) != 0) return false;
        std::fprintf(file_, "%010llu", static_cast<unsigned long long>(records));
        return std::fseek(file_, 0, SEEK_END) == 0;
    }

private:
    std::string ContactName(const ForeignMessage& message) {
        return message.contactName.empty() ? "(Unknown)" : XmlAttribute(Utf8(message.contactName));
    }

    void Sms(const ForeignMessage& message, const std::u16string& number) {
        // The temporary strings behind the c_str() calls live until the whole call is done, so
        // their pointers hold while it prints. Both dates are in milliseconds here.
        std::fprintf(file_,
                     "  <sms protocol=\"0\" address=\"%s\" date=\"%lld\" type=\"%d\" subject=\"null\" body=\"%s\" "
                     "toa=\"null\" sc_toa=\"null\" service_center=\"null\" read=\"%d\" status=\"-1\" locked=\"0\" "
                     "date_sent=\"%lld\" sub_id=\"-1\" readable_date=\"%s\" contact_name=\"%s\" />\n",
                     XmlAttribute(Utf8(number)).c_str(), static_cast<long long>(message.time),
                     AndroidType(message.kind), XmlAttribute(Utf8(message.text)).c_str(), message.read ? 1 : 0,
                     static_cast<long long>(message.sentTime), ReadableDate(message.time).c_str(),
                     ContactName(message).c_str());
    }

    void Mms(const ForeignMessage& message) {
        // Joined raw and escaped once as a whole when printed.
        std::string address;
        for (const std::u16string& number : message.numbers) {
            if (!address.empty()) address += "~";
            address += Utf8(number);
        }
        bool received = message.kind == MessageKind::kReceived;
        // Here `date` is in milliseconds but `date_sent` in seconds: 1714566896000 goes out as
        // 1714566896. The m_type value depends on whether the message was received.
        std::fprintf(file_,
                     "  <mms date=\"%lld\" ct_t=\"application/vnd.wap.multipart.related\" msg_box=\"%d\" "
                     "address=\"%s\" read=\"%d\" sub=\"null\" m_type=\"%d\" date_sent=\"%lld\" seen=\"1\" "
                     "locked=\"0\" text_only=\"0\" sub_id=\"-1\" readable_date=\"%s\" contact_name=\"%s\">\n"
                     "    <parts>\n",
                     static_cast<long long>(message.time), AndroidType(message.kind),
                     XmlAttribute(address).c_str(), message.read ? 1 : 0, received ? 132 : 128,
                     static_cast<long long>(message.sentTime / 1000), ReadableDate(message.time).c_str(),
                     ContactName(message).c_str());
        // Tells whether a part already carries the message text. Only the exact type counts, so a
        // contact card of type text/x-vcard does not.
        bool hasText = false;
        for (const MessagePart& part : message.parts) hasText = hasText || part.contentType == "text/plain";
        int seq = 0;
        for (const MessagePart& part : message.parts) {
            std::string name = XmlAttribute(Utf8(part.name));
            std::string content;
            bool smil = part.contentType == "application/smil";
            // Text and SMIL go into the text attribute, escaped; other data goes into a data
            // attribute as base64, which needs no escaping.
            if (part.contentType.rfind("text/", 0) == 0 || smil) {
                std::string text(part.data.begin(), part.data.end());
                content = "text=\"" + XmlAttribute(text) + "\"";
            } else {
                content = "text=\"null\" data=\"" + EncodeBase64(part.data) + "\"";
            }
            std::fprintf(file_,
                         "      <part seq=\"%d\" ct=\"%s\" name=\"%s\" chset=\"%s\" cd=\"null\" fn=\"null\" "
                         "cid=\"&lt;%s&gt;\" cl=\"%s\" ctt_s=\"null\" ctt_t=\"null\" %s />\n",
                         smil ? -1 : seq, XmlAttribute(part.contentType).c_str(), OrNull(name).c_str(),
                         part.contentType.rfind("text/", 0) == 0 ? "106" : "null", name.c_str(), OrNull(name).c_str(),
                         content.c_str());
            // SMIL has the fixed number -1 and uses up none, so SMIL, picture and text are
            // numbered -1, 0, 1.
            if (!smil) ++seq;
        }
        // Text held only in the message itself would be lost, so it becomes a last part with the
        // next free number.
        if (!hasText && !message.text.empty()) {
            std::fprintf(file_,
                         "      <part seq=\"%d\" ct=\"text/plain\" name=\"null\" chset=\"106\" cd=\"null\" "
                         "fn=\"null\" cid=\"&lt;text_0&gt;\" cl=\"text_0.txt\" ctt_s=\"null\" ctt_t=\"null\" "
                         "text=\"%s\" />\n",
                         seq, XmlAttribute(Utf8(message.text)).c_str());
        }
        std::fputs("    </parts>\n    <addrs>\n", file_);
        // One element a number; its type depends, like m_type, on the direction.
        for (const std::u16string& number : message.numbers) {
            std::fprintf(file_, "      <addr address=\"%s\" type=\"%d\" charset=\"106\" />\n",
                         XmlAttribute(Utf8(number)).c_str(), received ? 137 : 151);
        }
        std::fputs("    </addrs>\n  </mms>\n", file_);
    }

    std::FILE* file_;
    long countAt_ = -1;
};

// Writes one line a message, even for several recipients. Attachments are not written; only the
// message's own text is. The file stays the caller's.
class CsvWriter : public RecordWriter {
public:
    explicit CsvWriter(std::FILE* file) : file_(file) {}
    bool Begin() override {
        std::fprintf(file_, "%s\r\n", kCsvHeader);
        return true;
    }
    std::uint64_t Write(const ForeignMessage& message) override {
        std::string numbers;
        // The numbers share one field, separated by ";".
        for (const std::u16string& number : message.numbers) {
            if (!numbers.empty()) numbers += ";";
            numbers += Utf8(number);
        }
        // The order of the eight fields has to match kCsvHeader. Fields with free text pass
        // through CsvField; the kind, the times and the read flag go in as they are, and a missing
        // sent time leaves its field empty.
        std::string line = std::string(KindWord(message.kind)) + "," + CsvField(numbers) + "," +
                           CsvField(Utf8(message.contactName)) + "," + IsoTimeText(message.time) + "," +
                           (message.sentTime != 0 ? IsoTimeText(message.sentTime) : std::string()) + "," +
                           (message.read ? "1" : "0") + "," + CsvField(Utf8(message.text)) + "," +
                           CsvField(Utf8(message.folder)) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), file_);
        return 1;
    }
    bool End(std::uint64_t) override { return true; }

private:
    std::FILE* file_;
};

// The contacts' names by telephone number, for the messages that carry no
// name of their own. Numbers compare without spaces, dashes and brackets.
std::u16string PlainNumber(std::u16string_view number) {
    std::u16string plain;
    for (char16_t c : number) {
        // Full stops are dropped too, but "+" stays: "+1 (555) 010-2345" becomes "+15550102345",
        // which does not match the same number written without its country code.
        if (c != u' ' && c != u'-' && c != u'(' && c != u')' && c != u'.') plain.push_back(c);
    }
    return plain;
}

std::map<std::u16string, std::u16string> ContactNames() {
    std::map<std::u16string, std::u16string> names;
    std::vector<platform::StoredContact> contacts;
    if (FAILED(platform::ListContacts(contacts))) return names;  // no names is no failure of the export
    for (const platform::StoredContact& contact : contacts) {
        std::u16string name = contact.record[platform::ContactProperty::FirstName];
        const std::u16string& last = contact.record[platform::ContactProperty::LastName];
        // The space is added only between two names, so a lone first or last name gets none at its
        // edge.
        if (!name.empty() && !last.empty()) name += u" ";
        name += last;
        if (name.empty()) continue;
        for (std::size_t i = 0; i < platform::TELEPHONE_NUMBERS; ++i) {
            // Steps through the telephone properties by number, which needs them to follow one
            // another without gaps in ContactProperty.
            auto property = static_cast<platform::ContactProperty>(
                static_cast<std::size_t>(platform::FIRST_TELEPHONE_NUMBER) + i);
            const std::u16string& number = contact.record[property];
            // emplace leaves an existing entry alone, so of several contacts sharing a number the
            // first one listed gives the name.
            if (!number.empty()) names.emplace(PlainNumber(number), name);
        }
    }
    return names;
}

// Closes the file if an exception leaves the export early; the normal path releases the pointer
// and closes it by hand to see the result.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};

}  // namespace

// The words must match exactly, case included.
std::optional<ExportFormat> ExportFormatFromWord(std::string_view word) {
    if (word == "android-xml") return ExportFormat::kAndroidXml;
    if (word == "csv") return ExportFormat::kCsv;
    return std::nullopt;
}

ExportReport ExportMessagesToFile(IMAPISession* session, const std::filesystem::path& target, ExportFormat format,
                                  const std::vector<std::u16string>& folders,
                                  const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    ExportReport report;
    std::vector<FolderToExport> shown = ShownFolders(session);
    std::vector<FolderToExport> chosen;
    // An empty list stands for every shown folder.
    if (folders.empty()) {
        chosen = shown;
    } else {
        const std::vector<FolderToExport>& all = shown;
        for (const std::u16string& path : folders) {
            // A folder named twice is written once: the file would hold its
            // messages twice, and a restore would make them twice.
            bool named = std::any_of(chosen.begin(), chosen.end(),
                                     [&](const FolderToExport& folder) { return folder.path == path; });
            if (named) continue;
            bool found = false;
            for (const FolderToExport& folder : all) {
                if (folder.path == path) {
                    chosen.push_back(folder);
                    found = true;
                    break;
                }
            }
            // One unknown name ends the export before any file is created.
            if (!found) {
                report.error = "no folder " + Utf8(path);
                return report;
            }
        }
    }
    // Done on the chosen copies, before messages are read, because ReadMessage takes the kind from
    // them.
    MarkKindFolders(chosen);

    // The entry ids first, for the progress's whole.
    std::vector<std::pair<std::size_t, EntryId>> messages;
    // Each entry id is kept with the index of its folder in `chosen`, so `chosen` must not be
    // reordered from here on.
    for (std::size_t f = 0; f < chosen.size(); ++f) {
        ComPtr<IMAPIFolder> folder = Open<IMAPIFolder>(session, chosen[f].id, MAPI_FOLDER);
        // A folder that no longer opens adds no messages.
        if (!folder) continue;
        ComPtr<IMAPITable> contents;
        if (FAILED(folder->GetContentsTable(0, contents.Put()))) FatalError(u"GetContentsTable failed.", kPlace);
        const ULONG columns[] = {PR_ENTRYID};
        SPropTagArray array{1, columns};
        if (FAILED(contents->SetColumns(&array, 0))) FatalError(u"SetColumns failed.", kPlace);
        while (RowSet row = NextRow(contents.Get())) {
            messages.emplace_back(f, BinaryOf(row->aRow[0].lpProps[0], PR_ENTRYID));
        }
    }

    // Written beside the target, so that an earlier file of that name stays whole until the new
    // one is complete.
    std::filesystem::path part = target;
    part += ".part";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
    if (!file) {
        report.error = "cannot write " + part.string();
        return report;
    }
    // The writer holds the bare file pointer, so it must not be used after the file is closed
    // below.
    std::unique_ptr<RecordWriter> writer;
    if (format == ExportFormat::kAndroidXml) {
        writer = std::make_unique<AndroidXmlWriter>(file.get());
    } else {
        writer = std::make_unique<CsvWriter>(file.get());
    }
    // Read once for the whole export, not for each message.
    std::map<std::u16string, std::u16string> names = ContactNames();
    bool ok = writer->Begin();
    for (std::size_t i = 0; i < messages.size() && ok; ++i) {
        ForeignMessage message;
        if (!ReadMessage(session, messages[i].second, chosen[messages[i].first], message)) continue;
        // A name the message brought along is kept; otherwise the contact of its first number
        // gives one.
        if (message.contactName.empty() && !message.numbers.empty()) {
            auto found = names.find(PlainNumber(message.numbers[0]));
            if (found != names.end()) message.contactName = found->second;
        }
        // The two counts can differ: a text sent to three numbers adds three records but one
        // message.
        report.records += writer->Write(message);
        ++report.messages;
        // Reported at every 64th message and at the last, to keep the calls few.
        if (progress && (i % 64 == 0 || i + 1 == messages.size())) progress(i + 1, messages.size());
    }
    // The writers do not check each print. A failed write leaves the stream's error flag set, and
    // ferror finds it here after the flush.
    ok = ok && writer->End(report.records) && std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    // release() keeps the deleter from closing the file a second time. fclose stands on the left
    // so that it runs even when something failed before; its own failure counts as a failed write.
    ok = std::fclose(file.release()) == 0 && ok;
    std::error_code error;
    // rename puts the new file in the place of an existing target.
    if (ok) std::filesystem::rename(part, target, error);
    if (!ok || error) {
        // `error` is reused here only to keep remove from throwing; its result no longer matters.
        std::filesystem::remove(part, error);
        report.error = "cannot write " + target.string();
        return report;
    }
    report.ok = true;
    return report;
}

}  // namespace interchange
