// The export of messages into a foreign file: the Android SMS backup
// application's XML (what that application restores: its field set, the
// right count, dates in Java milliseconds, readable_date and contact_name
// filled), or CSV (CsvMessages.h).
//
//   ExportMessagesToFile(session, "out.xml", ExportFormat::kAndroidXml, {});
//
// Without folders, every message of the shown stores goes out (the
// hidden-messages store "Hided" is left out); with folders, the messages
// of exactly those folder paths. A message's kind is that of the SMS
// store's folder it lies in (Inbox received, Sent Items sent, Drafts draft,
// Outbox outbox); elsewhere its flags tell (sent by the phone's user or
// not, sent or not yet).
//
// contact_name is the name the message carries (the sender's, a
// recipient's), else that of the contact with its first number, else
// "(Unknown)".
//
// A message with attachments or of the class "IPM.MMS" is written as a
// multimedia message, its attachments its parts; an SMS with several
// recipients is written once for each, as the Android application keeps it.
//
// The file is written under a temporary name beside the target and renamed
// into place when complete, so that a target never holds half an export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/messaging/MapiSession.h"

namespace interchange {

enum class ExportFormat { kAndroidXml, kCsv };

std::optional<ExportFormat> ExportFormatFromWord(std::string_view word);

struct ExportReport {
    bool ok = false;            // false: the file could not be written (error says why)
    std::string error;
    std::uint64_t records = 0;  // records written
    std::uint64_t messages = 0; // store messages read
};

// `folders` empty: every shown store; else each folder's own messages (not
// its subfolders'), a folder named twice once. `progress`, when given, is
// told the messages read so far and their number in all. A folder path that
// names no folder is an error. Store failures end the program through FatalError at
// "ExportMessages".
ExportReport ExportMessagesToFile(IMAPISession* session, const std::filesystem::path& target, ExportFormat format,
                                  const std::vector<std::u16string>& folders,
                                  const std::function<void(std::uint64_t, std::uint64_t)>& progress = {});

}  // namespace interchange
