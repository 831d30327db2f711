// An smstools spool directory (SPOOL/incoming, SPOOL/outgoing): received
// files delivered into the device and taken out of "incoming" only once
// the device holds them; outgoing messages written as files that smsd
// sends, each written to a temporary name in SPOOL and renamed into
// "outgoing", so smsd never reads half a file.
#pragma once

#include <filesystem>
#include <string>

#include "tools/modem/SmsBridge.h"

namespace modem {

class SmstoolsSpool {
public:
    // `keep`: received files stay in "incoming" after delivery.
    SmstoolsSpool(std::filesystem::path spool, bool keep);

    // Whether the spool with its two directories is there; else the reason.
    bool Exists(std::string* error) const;

    // Delivers one received file. True when the device holds its message
    // (the file is then removed unless kept); false, the file left as it
    // is, when it is bad or the store refused it (logged).
    bool DeliverFile(SmsBridge& bridge, const std::filesystem::path& file) const;

    // Delivers every file in "incoming" (oldest first), such as those that a
    // crash left behind; returns how many could not be delivered.
    std::size_t DeliverAll(SmsBridge& bridge) const;

    // Writes the outgoing file for `text` to `to`; false with the reason.
    bool WriteOutgoing(const std::u16string& to, const std::u16string& text, std::string* error) const;

    const std::filesystem::path& Path() const { return spool_; }

private:
    std::filesystem::path spool_;
    bool keep_;
};

}  // namespace modem
