// ForeignMessage: one message as another program's file holds it, between
// the readers of those files (AndroidXmlReader.h, GammuBackupReader.h,
// CsvMessages.h), the import that writes it into the store
// (MessageImport.h) and the export that reads it back (MessageExport.h).
//
// The readers hand on one message at a time (a ForeignMessage is never kept
// longer than its import), and report every record they refuse with its
// place in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace interchange {

// Where a message lands: each kind has its folder in the store "SMS".
enum class MessageKind {
    kReceived,  // SMS/Inbox
    kSent,      // SMS/Sent Items
    kDraft,     // SMS/Drafts
    kOutbox,    // SMS/Outbox: queued and failed messages, never sent by the import
};

// The kind's word in CSV files and reports ("received", "sent", "draft",
// "outbox"), and the folder path of its folder.
const char* KindWord(MessageKind kind);
std::optional<MessageKind> KindFromWord(std::string_view word);
const char16_t* KindFolder(MessageKind kind);

// One part of a multimedia message: an attachment of the stored message.
struct MessagePart {
    std::string contentType;  // "image/jpeg", "text/plain", "application/smil"
    std::u16string name;      // the file name the part carries
    std::vector<unsigned char> data;
};

struct ForeignMessage {
    MessageKind kind = MessageKind::kReceived;
    // The sender of a received message, the recipients of the others, in
    // the file's order (several for a group message).
    std::vector<std::u16string> numbers;
    std::u16string contactName;
    // The text: an SMS's whole text, a multimedia message's text parts.
    std::u16string text;
    // Milliseconds since 1970-01-01 UTC: when the message was received
    // (received) or sent / written (the others).
    std::int64_t time = 0;
    // When the sender submitted it (the network's stamp); 0 when unknown.
    std::int64_t sentTime = 0;
    bool read = false;
    bool multimedia = false;
    std::vector<MessagePart> parts;
    // The line of the file where the record begins (a reader's).
    std::uint64_t line = 0;
    // The folder path the export read it from (the CSV's folder column);
    // the readers leave it empty: the import files a message by its kind.
    std::u16string folder;
};

// A record that was not imported, and why ("line 12: unknown type 9").
struct Refusal {
    std::uint64_t line = 0;
    std::uint64_t column = 0;  // 0 when the reader knows only the line
    std::string reason;
};

// The reports of a reader: each message as soon as its record is complete,
// each refused record as it is found. A reader stops early when `message`
// returns false (the import was asked to stop).
struct RecordHandlers {
    std::function<bool(ForeignMessage&&)> message;
    std::function<void(const Refusal&)> refused;
    // Bytes of the file read so far, for progress.
    std::function<void(std::uint64_t)> progress;
};

// The text of a refusal: "line L: reason" or "line L, column C: reason".
std::string RefusalText(const Refusal& refusal);

}  // namespace interchange
