// gammu-smsd's side: the message that gammu-smsd hands to its RunOnReceive
// program through the environment (SMS_MESSAGES parts, each with
// SMS_<n>_NUMBER and SMS_<n>_TEXT; DECODED_PARTS decoded parts, each with
// DECODED_<n>_TEXT, the whole text of a multipart message), and the
// gammu-smsd-inject command that puts an outgoing message into its outbox.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/phone/SmsTransport.h"

namespace modem {

// Looks up one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Whether gammu-smsd runs us for received messages (SMS_MESSAGES is set).
bool HasGammuMessage(const EnvironmentLookup& environment);

// The one message of a RunOnReceive call: the first part's number; the
// decoded parts' texts joined when there are any, else the parts' texts
// joined in order. `arguments` are gammu-smsd's message names: an inbox file
// name of its files backend ("IN20261218_164829_00_+3630111_00.txt") gives
// the timestamp (local time). Nothing, with the reason, when a part or its
// number is missing or a text is not UTF-8.
std::optional<phone::IncomingSms> ReadGammuMessage(const EnvironmentLookup& environment,
                                                   const std::vector<std::string>& arguments, std::string* error);

// The time in an inbox file name of gammu-smsd's files backend
// ("IN20261218_164829_00_+3630111_00.txt", a path may lead it), read as
// local time; nothing for other names.
std::optional<FILETIME> GammuInboxStamp(const std::string& name);

// The command line that injects `text` to `to`: gammu-smsd-inject [-c
// CONFIG] TEXT NUMBER -autolen LENGTH -textutf8 TEXT.
std::vector<std::string> GammuInjectCommand(const std::string& config, const std::u16string& to,
                                            const std::u16string& text);

}  // namespace modem
