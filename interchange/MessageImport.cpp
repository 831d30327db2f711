/*
 * Recognises the format of a foreign message file and copies the file's messages into the store,
 * leaving out those it already holds. ImportFromFile gives the chosen reader a callback that
 * passes each message to Add, which checks its key against a set filled at construction and then
 * has Write build the stored message. The first new message after a commit opens a batch, and
 * Commit closes it, either when the group is full or from Finish, so Write must run between the
 * two. The key set, the batch and the counters are shared without locking.
 */
#include "interchange/MessageImport.h"

#include <exception>
#include <span>

#include "foundation/FatalError.h"
#include "interchange/AndroidXmlReader.h"
#include "interchange/CsvMessages.h"
#include "interchange/GammuBackupReader.h"
#include "interchange/InterchangeText.h"
#include "interchange/MessageKey.h"
#include "platform/base/FileTime.h"
#include "platform/messaging/PropValues.h"

namespace interchange {
namespace {

constexpr char16_t kWritePlace[] = u"MessageImport::Write";
constexpr ULONG ATTACH_BY_VALUE = 1;

// ReadMessageKeys turns stored times back into milliseconds, so the two conversions must agree to
// the millisecond or a recomputed key would not match.
FILETIME TimeOf(std::int64_t milliseconds) {
    return platform::TicksToFileTime(MillisecondsToTicks(milliseconds));
}

SPropValue LargeValue(ULONG tag, std::int64_t value) {
    SPropValue prop;
    prop.ulPropTag = tag;
    prop.Value.li = value;
    return prop;
}

SPropValue BoolValue(ULONG tag, bool value) {
    SPropValue prop;
    prop.ulPropTag = tag;
    prop.Value.b = value ? 1 : 0;
    return prop;
}

}  // namespace

// The empty word is reached only by a value outside the enumeration. A new format needs a case
// here and an entry in the list in FormatFromWord, which compares against these words exactly, so
// "CSV" is not accepted.
const char* FormatWord(ForeignFormat format) {
    switch (format) {
        case ForeignFormat::kAndroidXml: return "android-xml";
        case ForeignFormat::kGammu: return "gammu";
        case ForeignFormat::kCsv: return "csv";
    }
    return "";
}

std::optional<ForeignFormat> FormatFromWord(std::string_view word) {
    for (ForeignFormat format : {ForeignFormat::kAndroidXml, ForeignFormat::kGammu, ForeignFormat::kCsv}) {
        if (word == FormatWord(format)) return format;
    }
    return std::nullopt;
}

// The tests run from the most telling first character to the weakest hint, a column name in the
// first row.
std::optional<ForeignFormat> DetectFormat(std::string_view opening) {
    if (opening.rfind("\xEF\xBB\xBF", 0) == 0) opening.remove_prefix(3);
    std::size_t first = opening.find_first_not_of(" \t\r\n");
    // An empty or blank opening ends here, which is what makes reading opening[0] below valid.
    if (first == std::string_view::npos) return std::nullopt;
    opening.remove_prefix(first);
    if (opening[0] == '<') return ForeignFormat::kAndroidXml;
    if (opening.rfind("[SMSBackup", 0) == 0 || opening[0] == ';' || opening[0] == '#' ||
        opening.rfind("[Backup]", 0) == 0) {
        return ForeignFormat::kGammu;
    }
    // Without a line break find_first_of gives npos, and substr then takes the whole opening as
    // the header.
    std::string_view header = opening.substr(0, opening.find_first_of("\r\n"));
    // The commas keep a longer column name from matching: "time,kind,text" and "time,kind" are
    // taken, "time,mankind" is not.
    if (header.rfind("kind,", 0) == 0 || header.find(",kind,") != std::string_view::npos ||
        (header.size() > 5 && header.substr(header.size() - 5) == ",kind")) {
        return ForeignFormat::kCsv;
    }
    return std::nullopt;
}

MessageImport::MessageImport(IMAPISession* session) : session_(session), keys_(ReadMessageKeys(session)) {}

// During unwinding the open group is left uncommitted. After an explicit Finish this second call
// finds no batch and does nothing.
MessageImport::~MessageImport() {
    if (std::uncaught_exceptions() == 0) Finish();
}

// Opens each folder at its first use and keeps it in the slot numbered by the kind, so the values
// of MessageKind must stay within the four slots. The pointer returned is borrowed and lasts as
// long as this object.
IMAPIFolder* MessageImport::Folder(MessageKind kind) {
    ComPtr<IMAPIFolder>& folder = folders_[static_cast<int>(kind)];
    if (!folder) folder = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(session_, KindFolder(kind)));
    return folder.Get();
}

bool MessageImport::Add(const ForeignMessage& message) {
    std::uint64_t key = MessageKey(message);
    // The insert is both test and record: a key that is new here also catches a repeat later in
    // the same file.
    if (!keys_.insert(key).second) {
        ++skipped_;
        return false;
    }
    // Opened only once a message is really to be written, so a file of nothing but known messages
    // never starts a batch.
    if (!batch_) batch_.emplace(session_);
    Write(message, key);
    ++added_;
    // With 250 new messages this commits after the 100th and the 200th, and Finish commits the
    // last 50.
    if (++inBatch_ == kMessagesPerCommit) Commit();
    return true;
}

void MessageImport::Finish() { Commit(); }

// Does nothing but zero the count when no batch is open, so it may be called at any time. A failed
// commit is fatal, since the messages in the group have already been counted as added.
void MessageImport::Commit() {
    if (batch_ && !batch_->Commit()) FatalError(u"Commit failed.", u"MessageImport::Commit");
    batch_.reset();
    inBatch_ = 0;
}

// Expects an open batch, which Add provides. The key is stored with the message so that a later
// import finds it without recomputing it.
void MessageImport::Write(const ForeignMessage& message, std::uint64_t key) {
    ComPtr<IMessage> stored;
    if (FAILED(Folder(message.kind)->CreateMessage(nullptr, 0, stored.Put())) || !stored) {
        FatalError(u"CreateMessage failed.", kWritePlace);
    }
    bool received = message.kind == MessageKind::kReceived;
    // An unread received message gets no flags at all; a read draft gets all three, read, from me
    // and unsent.
    ULONG flags = message.read ? MSGFLAG_READ : 0;
    if (!received) flags |= MSGFLAG_FROMME;
    if (message.kind == MessageKind::kDraft || message.kind == MessageKind::kOutbox) flags |= MSGFLAG_UNSENT;
    // Only a received message has a sender, its first number. For the other kinds this stays empty
    // and the numbers become recipients below.
    std::u16string sender = received && !message.numbers.empty() ? message.numbers[0] : std::u16string();
    std::u16string senderName = !message.contactName.empty() ? message.contactName : sender;
    std::vector<SPropValue> props = {
        TextPropValue(PR_SUBJECT, message.text.c_str()),
        TextPropValue(PR_SENDER_EMAIL_ADDRESS, sender.c_str()),
        TextPropValue(PR_MESSAGE_CLASS, message.multimedia ? u"IPM.MMS" : u"IPM.SMStext"),
        NumberPropValue(PR_MSG_STATUS, MSGSTATUS_RECTYPE_SMS),
        NumberPropValue(PR_MESSAGE_FLAGS, flags),
        TimePropValue(PR_MESSAGE_DELIVERY_TIME, TimeOf(message.time)),
        TimePropValue(PR_LAST_MODIFICATION_TIME, TimeOf(message.time)),
        BoolValue(PR_HASATTACH, !message.parts.empty()),
        LargeValue(PR_QUILLMOOR_IMPORT_KEY, static_cast<std::int64_t>(key)),
    };
    if (received) props.push_back(TextPropValue(PR_SENDER_NAME, senderName.c_str()));
    // A sentTime of 0 counts as not given, and the property is left off instead of storing a false
    // date.
    if (message.sentTime != 0) props.push_back(TimePropValue(PR_CLIENT_SUBMIT_TIME, TimeOf(message.sentTime)));

    // The recipients of what the phone's user sent or wrote.
    std::vector<std::vector<SPropValue>> recipientValues;
    ULONG recipientSize = 0;
    if (!received) {
        for (const std::u16string& number : message.numbers) {
            std::vector<SPropValue> values = {NumberPropValue(PR_RECIPIENT_TYPE, MAPI_TO),
                                              TextPropValue(PR_ADDRTYPE, u"SMS"),
                                              TextPropValue(PR_EMAIL_ADDRESS, number.c_str())};
            // One contact name cannot be assigned among several numbers, so it is stored only when
            // there is a single recipient.
            if (message.numbers.size() == 1 && !message.contactName.empty()) {
                values.push_back(TextPropValue(PR_DISPLAY_NAME, message.contactName.c_str()));
            }
            // Measured before the move on the next line, which empties values.
            recipientSize += StoredSizeOf(values);
            recipientValues.push_back(std::move(values));
        }
    }
    // Must come after every other property has been added. The size is worked out before the push,
    // so props does not yet include it: 200 for the properties and 60 for the recipients give 264.
    // Attachment data is not counted.
    props.push_back(NumberPropValue(PR_MESSAGE_SIZE, StoredSizeOf(props) + recipientSize + 4));
    if (FAILED(stored->SetProps(static_cast<ULONG>(props.size()), props.data(), nullptr))) {
        FatalError(u"SetProps failed.", kWritePlace);
    }
    if (!recipientValues.empty()) {
        // The entries only point into recipientValues, which must stay unchanged until
        // ModifyRecipients returns.
        std::vector<ADRENTRY> entries(recipientValues.size());
        for (std::size_t i = 0; i < recipientValues.size(); ++i) {
            entries[i].cValues = static_cast<ULONG>(recipientValues[i].size());
            entries[i].rgPropVals = recipientValues[i].data();
        }
        ADRLIST list{static_cast<ULONG>(entries.size()), entries.data()};
        if (FAILED(stored->ModifyRecipients(MODRECIP_ADD, &list))) FatalError(u"ModifyRecipients failed.", kWritePlace);
    }
    for (std::size_t i = 0; i < message.parts.size(); ++i) {
        const MessagePart& part = message.parts[i];
        ComPtr<IAttach> attach;
        ULONG number = 0;
        if (FAILED(stored->CreateAttach(nullptr, 0, &number, attach.Put())) || !attach) {
            FatalError(u"CreateAttach failed.", kWritePlace);
        }
        // Widens character by character without decoding, which suits the ASCII of content types.
        std::u16string contentType(part.contentType.begin(), part.contentType.end());
        SPropValue values[] = {NumberPropValue(PR_ATTACH_NUM, static_cast<ULONG>(i)),
                               NumberPropValue(PR_ATTACH_SIZE, static_cast<ULONG>(part.data.size())),
                               NumberPropValue(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                               TextPropValue(PR_ATTACH_FILENAME, part.name.c_str()),
                               TextPropValue(PR_ATTACH_MIME_TAG, contentType.c_str())};
        if (FAILED(attach->SetProps(5, values, nullptr))) FatalError(u"SetProps failed.", kWritePlace);
        ComPtr<IStream> stream;
        if (FAILED(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, MAPI_MODIFY, stream.Put())) || !stream) {
            FatalError(u"OpenProperty failed.", kWritePlace);
        }
        ULONG written = 0;
        auto size = static_cast<ULONG>(part.data.size());
        // An empty part keeps its attachment but writes no data. A short write is as fatal as a
        // failed one, since the attachment would be cut off.
        if (size > 0 && (FAILED(stream->Write(part.data.data(), size, &written)) || written != size)) {
            FatalError(u"Write failed.", kWritePlace);
        }
    }
}

ImportReport ImportFromFile(IMAPISession* session, std::FILE* file, ForeignFormat format,
                            const std::function<void(std::uint64_t)>& progress) {
    ImportReport report;
    MessageImport import(session);
    RecordHandlers handlers;
    // The handlers hold references to locals and must not outlive this call. A duplicate also
    // returns true; the result of Add is not needed because the object keeps the counts.
    handlers.message = [&](ForeignMessage&& message) {
        import.Add(message);
        return true;
    };
    handlers.refused = [&](const Refusal& refusal) { report.refusals.push_back(refusal); };
    handlers.progress = progress;
    // The outcome is only recorded: Finish runs whatever it is, so messages delivered before a
    // reading failure are kept.
    switch (format) {
        case ForeignFormat::kAndroidXml: report.outcome = ReadAndroidXml(file, handlers); break;
        case ForeignFormat::kGammu: report.outcome = ReadGammuBackup(file, handlers); break;
        case ForeignFormat::kCsv: report.outcome = ReadCsvMessages(file, handlers); break;
    }
    import.Finish();
    // Finish has returned by now, so these counts cover committed messages only.
    report.added = import.Added();
    report.skipped = import.Skipped();
    return report;
}

}  // namespace interchange
