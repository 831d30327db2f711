// gammu-smsd's inbox as its files backend keeps it (service = files): one
// file per part, "IN<YYYYMMDD>_<hhmmss>_<serial>_<number>_<part>.txt", the
// part's text inside. gammu-smsd keeps every received message there and
// runs its RunOnReceive program once per message; a run that dies is not
// repeated. The running bridge reads the inbox to deliver what such a run
// left unfinished.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/modem/SmsBridge.h"

namespace modem {

// The inbox directory of a gammu-smsd configuration ([smsd] inboxpath), or
// nothing with the reason: the file cannot be read, its service is not
// "files" (the inbox is in a database), or its inbox format is "detail".
std::optional<std::filesystem::path> GammuInboxPath(const std::filesystem::path& config, std::string* why);

class GammuInbox {
public:
    // `settle`: how old a file must be before it is read, so that one that
    // gammu-smsd is still writing, and a message whose RunOnReceive run has
    // only just begun, are left to it.
    GammuInbox(std::filesystem::path directory, std::chrono::seconds settle);

    // The messages of the inbox not yet taken by this object, each with the
    // name of its first part as its source (gammu-smsd's own name of it,
    // which gives its timestamp as the RunOnReceive run has it). A message
    // whose parts cannot be read is logged once and left in the inbox.
    std::vector<SmsBridge::Arrival> TakeNew();

private:
    std::filesystem::path directory_;
    std::chrono::seconds settle_;
    std::set<std::string> taken_;  // message names (the part number left out)
};

// The number part of an inbox file name ("+3630111"), or "" for a name that
// is none of gammu-smsd's.
std::string GammuInboxNumber(const std::string& fileName);

}  // namespace modem
