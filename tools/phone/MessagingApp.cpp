/*
 * Carries out the message commands: receive, read, send, list, show and delete. They parse their
 * arguments before opening a PhoneSession, work on MAPI objects through it and print plain text or
 * one JSON value. A message is named by its entry id in hex, so the text that list prints is what
 * read, show and delete take. Sending either leaves the message to a bridge whose window is found
 * or sends it in this process. Exit code 2 stands for wrong usage and 1 for a failure.
 */
#include "tools/phone/MessagingApp.h"

#include <cstdio>
#include <cstring>

#include "platform/base/FileTime.h"
#include "platform/base/Json.h"
#include "platform/messaging/PropValues.h"
#include "platform/messaging/SmsTransportWake.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "tools/device/IsoTime.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/SmsTransport.h"

namespace phone {
namespace {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

using platform::Json;

void PrintJson(const Json& value) { std::printf("%s\n", platform::JsonLine(value).c_str()); }

// A text on one line for the plain output: line breaks shown as "\n".
std::string OneLine(const std::u16string& text) {
    // Going byte by byte is enough, as CR and LF do not occur inside a multi-byte UTF-8 character.
    // A backslash in the text is copied unchanged, so the result is for reading and not for
    // parsing back.
    std::string line;
    for (char c : Utf8(text)) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

// A sender or number: one line, at most this long, as a phone number field takes.
bool CheckAddress(const std::string& option, const std::string& address, std::string* error) {
    // An empty address passes this test; Send, which needs a number, checks for that itself.
    if (address.find_first_of("\r\n") != std::string::npos) {
        *error = option + " must be one line";
        return false;
    }
    return true;
}

// What list and show both print of one message, filled by each from the message's properties. A
// missing subject or sender is kept as empty text, a missing time as no value.
struct Summary {
    std::string entryId;
    std::u16string folder;
    std::u16string from;
    std::u16string text;
    bool read = false;
    std::optional<FILETIME> delivered;  // PR_MESSAGE_DELIVERY_TIME
};

// A delivery time in ISO 8601, or null where the message has none.
Json TimeJson(const std::optional<FILETIME>& time) {
    if (!time) return nullptr;
    // File times count 100 ns from 1601; 11644473600 s lie between 1601 and 1970.
    constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
    // The mask clears the top bit, so the unsigned count cannot turn negative in the signed type.
    std::int64_t ticks = static_cast<std::int64_t>(platform::FileTimeToTicks(*time) & INT64_MAX);
    // 10'000 ticks of 100 ns make a millisecond: 116'444'736'015'000'000 ticks leave 15'000'000
    // after the subtraction, which is 1500 ms into 1970. An empty result becomes null in the JSON.
    std::string iso = devicetools::IsoTime((ticks - kTicksTo1970) / 10'000);
    return iso.empty() ? Json() : Json(iso);
}

// MAPI marks a property it cannot return by changing the type in its tag to PT_ERROR, and the
// union then holds an error code. Comparing the whole tag keeps that code from being read as a
// time.
std::optional<FILETIME> TimeValue(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag) return std::nullopt;
    return value.Value.ft;
}

Json SummaryJson(const Summary& s) {
    Json json = {
        {"entryid", s.entryId}, {"folder", Utf8(s.folder)}, {"from", Utf8(s.from)}, {"text", Utf8(s.text)},
        {"read", s.read},       {"time", TimeJson(s.delivered)},
    };
    return json;
}

std::string SummaryLine(const Summary& s) {
    return s.entryId + "  " + Utf8(s.folder) + "  " + OneLine(s.from) + "  " + (s.read ? "read  " : "unread  ") +
           OneLine(s.text);
}

// A folder that cannot be opened or read gives an empty list, the same as a folder without
// messages.
std::vector<Summary> FolderMessages(IMAPISession* session, const FolderInfo& info) {
    std::vector<Summary> messages;
    ComPtr<IMAPIFolder> folder = OpenFolder(session, info.entryId);
    ComPtr<IMAPITable> table;
    if (!folder || FAILED(folder->GetContentsTable(0, table.Put()))) return messages;
    static const ULONG kColumns[] = {PR_ENTRYID, PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS, PR_MESSAGE_FLAGS,
                                     PR_MESSAGE_DELIVERY_TIME};
    // The count must match kColumns, and the order there decides what p[0] to p[4] mean in the
    // loop below.
    SPropTagArray columns{5, kColumns};
    SRowSet* raw = nullptr;
    // The row limit of 1 << 30 is meant to fetch the whole table in one call, so there is no loop
    // for further rows.
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return messages;
    RowSet rows(raw);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* p = rows->aRow[i].lpProps;
        Summary s;
        s.entryId = EntryIdHex(BinaryValue(p[0], PR_ENTRYID));
        s.folder = info.path;
        s.text = TextValue(p[1], PR_SUBJECT).value_or(u"");
        s.from = TextValue(p[2], PR_SENDER_EMAIL_ADDRESS).value_or(u"");
        // The tag is tested first, because the bits of an error code would otherwise pass for
        // message flags.
        s.read = p[3].ulPropTag == PR_MESSAGE_FLAGS && (p[3].Value.ul & MSGFLAG_READ) != 0;
        s.delivered = TimeValue(p[4], PR_MESSAGE_DELIVERY_TIME);
        messages.push_back(s);
    }
    return messages;
}

std::string HexOf(const SBinary& bin) { return EntryIdHex(std::span<const BYTE>(bin.lpb, bin.cb)); }

// Always eight digits, so that keys have one length: tag 0x37001F becomes "0x0037001F", ten
// characters and the ending zero in a buffer of 16.
std::string TagName(ULONG tag) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(tag));
    return name;
}

// The type in the low 16 bits of the tag tells which member of the union is valid. A type without
// a case here gives null, so its property still shows up by its tag.
Json ValueJson(const SPropValue& value) {
    switch (PROP_TYPE(value.ulPropTag)) {
        case PT_UNICODE: return platform::ToUtf8(value.Value.lpszW ? value.Value.lpszW : u"");
        // Read as unsigned, so a stored -1 prints as 4294967295.
        case PT_LONG: return value.Value.ul;
        case PT_I2: return value.Value.i;
        case PT_BOOLEAN: return value.Value.b != 0;
        case PT_I8: return value.Value.li;
        case PT_SYSTIME:
            // The plain tick count, unlike the ISO text of "time" in a summary. The high half is
            // widened before the shift, which would not fit in 32 bits: high 1 and low 5 give
            // 4294967301.
            return (static_cast<std::uint64_t>(value.Value.ft.dwHighDateTime) << 32) | value.Value.ft.dwLowDateTime;
        case PT_BINARY: return HexOf(value.Value.bin);
        default: return nullptr;
    }
}

// The properties as a JSON object keyed by tag, properties in error left out.
Json PropsJson(const SPropValue* values, ULONG count) {
    Json json = Json::object();
    for (ULONG i = 0; i < count; ++i) {
        if (PROP_TYPE(values[i].ulPropTag) != PT_ERROR) json[TagName(values[i].ulPropTag)] = ValueJson(values[i]);
    }
    return json;
}

// Every property of `object`.
Json AllPropsJson(IMAPIProp* object) {
    ULONG count = 0;
    SPropValue* raw = nullptr;
    // A null tag list asks for every property, and MAPI_UNICODE for wide strings, the form that
    // ValueJson reads. Single properties in error still let the call succeed; PropsJson drops
    // them.
    if (FAILED(object->GetProps(nullptr, MAPI_UNICODE, &count, &raw))) return Json::object();
    MapiBuffer<SPropValue> values(raw);
    return PropsJson(values.get(), count);
}

Json TableJson(IMAPITable* table) {
    Json json = Json::array();
    SRowSet* raw = nullptr;
    // Show passes null for a table it could not get, which prints as [] just as an empty table
    // does.
    if (table == nullptr || FAILED(table->QueryRows(1 << 30, 0, &raw))) return json;
    RowSet rows(raw);
    for (ULONG i = 0; i < rows->cRows; ++i) json.push_back(PropsJson(rows->aRow[i].lpProps, rows->aRow[i].cValues));
    return json;
}

// Gives the body as UTF-16 text, or empty text when the message has no body stream to open. A read
// that fails midway ends the loop and keeps what was read so far.
std::u16string BodyText(IMessage* message) {
    ComPtr<IStream> stream;
    if (FAILED(message->OpenProperty(PR_BODY_W, nullptr, 0, 0, stream.Put()))) return u"";
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    // The bytes are collected first and converted here, because a read may end in the middle of a
    // character. Half the byte count, rounded down, gives the length: 7 bytes make 3 characters
    // and the last byte is dropped.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// Reports the usage error itself, so a caller that gets nothing returns 2 without a further
// message. `command` serves the usage text alone.
std::optional<EntryId> EntryIdArgument(const CommandLine& line, const char* command) {
    if (line.Positional().size() != 1) {
        UsageError(std::string("usage: quillphone ") + command + " ENTRYID [--json]");
        return std::nullopt;
    }
    std::optional<EntryId> id = ParseEntryIdHex(line.Positional()[0]);
    if (!id) UsageError("ENTRYID must be the hex text that list prints");
    return id;
}

int NotFound(const std::string& hex) {
    return ToolError("no message " + hex, 1);
}

}  // namespace

// The result has three outcomes: an empty entry id when no message was created, `queued` with the
// bridge's window text in `via`, or `sent` telling how sending here went.
Submission SendTextMessage(PhoneSession& session, const std::u16string& to, const std::u16string& text) {
    Submission submission;
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return submission;
    // Where a real SMS stack is bridged, the message leaves through it (the
    // submission tells the bridge); otherwise this program sends it, and no
    // second sender is started for it.
    HWND stack = FindWindowW(kSmsStackWindowClass, nullptr);
    std::optional<platform::SubmissionsSentHere> sentHere;
    // Has to stand before CreateOutgoingSms submits the message, and it lives until the function
    // returns, so it also covers the sending below. With a bridge present it is left unset.
    if (stack == nullptr) sentHere.emplace();
    submission.entryId = CreateOutgoingSms(session, store.Get(), to, text);
    if (submission.entryId.empty()) return submission;
    if (stack != nullptr) {
        submission.queued = true;
        submission.via = GetWindowTextW(stack);
        return submission;
    }
    // A count above 0 is taken as success.
    submission.sent = SendSubmittedMessages(session, store.Get()) > 0;
    return submission;
}

int Receive(const Arguments& arguments) {
    CommandLine line(arguments, {"--from", "--text"});
    if (!line.Valid()) return UsageError(line.Error());
    std::optional<std::string> from = line.Value("--from");
    std::optional<std::string> text = line.Value("--text");
    // Asks whether both options were given, so an empty text is accepted as a message.
    if (!from || !text || !line.Positional().empty()) {
        return UsageError("usage: quillphone receive --from ADDRESS --text TEXT [--json]");
    }
    std::string error;
    if (!CheckAddress("--from", *from, &error)) return UsageError(error);
    PhoneSession session;
    if (!session.Valid()) return 1;
    Delivery delivery = ReceiveSms(session, platform::FromUtf8(*from), platform::FromUtf8(*text));
    if (!delivery.ok) return 1;
    // What this command reports includes the message's bubble, so that a
    // script's next look at the notifications finds it; a bubble that
    // cannot be shown is reported and costs the delivery nothing.
    if (delivery.bubbleHandOver != 0) ConfirmNewMessageBubble(delivery.bubbleHandOver);
    std::string hex = EntryIdHex(delivery.entryId);
    if (line.Json()) {
        // "folder" is null for a removed message, as it lies in no folder any more; the plain line
        // below still names the one it was removed from.
        PrintJson({
            {"entryid", hex}, {"handled", delivery.handled}, {"removed", delivery.removed},
            {"folder", delivery.removed ? Json() : Json(Utf8(delivery.folder))}, {"sent", delivery.sent},
        });
    } else if (delivery.removed) {
        std::printf("%s: taken over by a rule client, removed from %s\n", hex.c_str(), Utf8(delivery.folder).c_str());
    } else {
        std::printf("%s: in %s%s\n", hex.c_str(), Utf8(delivery.folder).c_str(),
                    delivery.handled ? " (handled by a rule client)" : "");
    }
    return 0;
}

int Read(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    std::optional<EntryId> id = EntryIdArgument(line, "read");
    if (!id) return 2;
    PhoneSession session;
    if (!session.Valid()) return 1;
    ComPtr<IMessage> message = OpenMessage(session.Get(), *id);
    if (!message) return NotFound(line.Positional()[0]);
    MapiBuffer<SPropValue> flags = ReadProps(message.Get(), {PR_MESSAGE_FLAGS});
    // Flags that cannot be read count as 0, so such a message is treated as unread and gets its
    // flag written.
    ULONG value = flags && flags[0].ulPropTag == PR_MESSAGE_FLAGS ? flags[0].Value.ul : 0;
    bool wasRead = (value & MSGFLAG_READ) != 0;
    // The messaging application writes the flags alone, and only when they change.
    if (!wasRead) {
        // The old flags are kept and the read bit added: 8 becomes 9, since MSGFLAG_READ is 1.
        SPropValue update = NumberPropValue(PR_MESSAGE_FLAGS, value | MSGFLAG_READ);
        if (FAILED(message->SetProps(1, &update, nullptr))) {
            return ToolError("the read flag cannot be set", 1);
        }
    }
    if (line.Json()) {
        // Reading a message again succeeds too; "changed" is then false.
        PrintJson({{"entryid", line.Positional()[0]}, {"read", true}, {"changed", !wasRead}});
    } else {
        std::printf("%s: read\n", line.Positional()[0].c_str());
    }
    return 0;
}

int Send(const Arguments& arguments) {
    CommandLine line(arguments, {"--to", "--text"});
    if (!line.Valid()) return UsageError(line.Error());
    std::optional<std::string> to = line.Value("--to");
    std::optional<std::string> text = line.Value("--text");
    if (!to || !text || !line.Positional().empty()) {
        return UsageError("usage: quillphone send --to NUMBER --text TEXT [--json]");
    }
    std::string error;
    if (!CheckAddress("--to", *to, &error)) return UsageError(error);
    // Tested before the session opens, so a missing number leaves no message in the store.
    if (to->empty()) return UsageError("--to needs a number");
    PhoneSession session;
    if (!session.Valid()) return 1;
    Submission submission = SendTextMessage(session, platform::FromUtf8(*to), platform::FromUtf8(*text));
    if (submission.entryId.empty()) return 1;
    std::string hex = EntryIdHex(submission.entryId);
    if (submission.queued) {
        std::string via = Utf8(submission.via);
        // Queued counts as success with exit code 0, although "sent" is false: the bridge has the
        // message, and this command does not wait for it.
        if (line.Json()) {
            PrintJson({{"entryid", hex}, {"sent", false}, {"queued", via}});
        } else {
            std::printf("%s: queued for %s to %s\n", hex.c_str(), via.c_str(), to->c_str());
        }
        return 0;
    }
    if (line.Json()) {
        PrintJson({{"entryid", hex}, {"sent", submission.sent}});
    } else {
        std::printf("%s: sent to %s\n", hex.c_str(), to->c_str());
    }
    return 0;
}

int List(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (line.Positional().size() > 1) return UsageError("usage: quillphone list [FOLDERPATH] [--json]");
    PhoneSession session;
    if (!session.Valid()) return 1;
    // Left unset without an argument, which stands for every folder.
    std::optional<std::u16string> wanted;
    if (!line.Positional().empty()) wanted = platform::FromUtf8(line.Positional()[0]);
    std::vector<Summary> messages;
    std::vector<FolderInfo> folders = AllFolders(session.Get());
    bool folderFound = false;
    for (const FolderInfo& folder : folders) {
        // The full path has to match exactly, upper and lower case included.
        if (wanted && folder.path != *wanted) continue;
        folderFound = true;
        std::vector<Summary> found = FolderMessages(session.Get(), folder);
        messages.insert(messages.end(), found.begin(), found.end());
    }
    // An empty listing would say the folder is empty; a mistyped path must
    // not read as that.
    if (wanted && !folderFound) {
        std::string paths;
        // The separator goes before each path but the first, so folders A and B give "A, B".
        for (const FolderInfo& folder : folders) paths += (paths.empty() ? "" : ", ") + Utf8(folder.path);
        return UsageError("no folder " + line.Positional()[0] + " (the folders: " + paths + ")");
    }
    if (line.Json()) {
        Json json = Json::array();
        for (const Summary& s : messages) json.push_back(SummaryJson(s));
        PrintJson(json);
    } else {
        for (const Summary& s : messages) std::printf("%s\n", SummaryLine(s).c_str());
    }
    return 0;
}

int Show(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    std::optional<EntryId> id = EntryIdArgument(line, "show");
    if (!id) return 2;
    PhoneSession session;
    if (!session.Valid()) return 1;
    ComPtr<IMessage> message = OpenMessage(session.Get(), *id);
    if (!message) return NotFound(line.Positional()[0]);
    // The order of the tags fixes the meaning of p[0] to p[4], and it differs from the column
    // order in FolderMessages.
    MapiBuffer<SPropValue> p =
        ReadProps(message.Get(),
                  {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS, PR_MESSAGE_FLAGS, PR_PARENT_ENTRYID, PR_MESSAGE_DELIVERY_TIME});
    if (!p) return 1;
    Summary s;
    s.entryId = EntryIdHex(*id);
    s.text = TextValue(p[0], PR_SUBJECT).value_or(u"");
    s.from = TextValue(p[1], PR_SENDER_EMAIL_ADDRESS).value_or(u"");
    s.read = p[2].ulPropTag == PR_MESSAGE_FLAGS && (p[2].Value.ul & MSGFLAG_READ) != 0;
    s.folder = FolderPathOf(session.Get(), BinaryValue(p[3], PR_PARENT_ENTRYID));
    s.delivered = TimeValue(p[4], PR_MESSAGE_DELIVERY_TIME);
    ComPtr<IMAPITable> recipients;
    // A table that cannot be had is left null and shown as empty, so that the rest of the message
    // still appears.
    if (FAILED(message->GetRecipientTable(0, recipients.Put()))) recipients.Reset();
    ComPtr<IMAPITable> attachments;
    if (FAILED(message->GetAttachmentTable(0, attachments.Put()))) attachments.Reset();
    std::u16string body = BodyText(message.Get());
    if (line.Json()) {
        // Starts from the same members that list prints and adds the details, so a script can read
        // both alike.
        Json json = SummaryJson(s);
        json["body"] = Utf8(body);
        json["properties"] = AllPropsJson(message.Get());
        json["recipients"] = TableJson(recipients.Get());
        json["attachments"] = TableJson(attachments.Get());
        PrintJson(json);
    } else {
        std::printf("%s\nproperties: %s\nrecipients: %s\nattachments: %s\n", SummaryLine(s).c_str(),
                    platform::JsonLine(AllPropsJson(message.Get())).c_str(),
                    platform::JsonLine(TableJson(recipients.Get())).c_str(),
                    platform::JsonLine(TableJson(attachments.Get())).c_str());
        if (!body.empty()) std::printf("body: %s\n", OneLine(body).c_str());
    }
    return 0;
}

int Delete(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    std::optional<EntryId> id = EntryIdArgument(line, "delete");
    if (!id) return 2;
    PhoneSession session;
    if (!session.Valid()) return 1;
    ComPtr<IMessage> message = OpenMessage(session.Get(), *id);
    if (!message) return NotFound(line.Positional()[0]);
    // Deleting is a call on the folder, so the message is opened first to learn which folder holds
    // it.
    MapiBuffer<SPropValue> parent = ReadProps(message.Get(), {PR_PARENT_ENTRYID});
    // Lets go of this reference to the message before its folder is asked to delete it.
    message.Reset();
    ComPtr<IMAPIFolder> folder =
        parent ? OpenFolder(session.Get(), BinaryValue(parent[0], PR_PARENT_ENTRYID)) : ComPtr<IMAPIFolder>();
    // Points into `id` without copying it, so `id` has to outlive the DeleteMessages call.
    SBinary entry{static_cast<ULONG>(id->size()), id->data()};
    ENTRYLIST list{1, &entry};
    // An unreadable parent leaves `folder` null and ends here as well, with the same message as a
    // failed deletion.
    if (!folder || FAILED(folder->DeleteMessages(&list, 0, nullptr, 0))) {
        return ToolError("the message cannot be deleted", 1);
    }
    if (line.Json()) {
        PrintJson({{"entryid", line.Positional()[0]}, {"deleted", true}});
    } else {
        std::printf("%s: deleted\n", line.Positional()[0].c_str());
    }
    return 0;
}

}  // namespace phone
