// An smstools spool directory (SPOOL/incoming, SPOOL/outgoing): received
// files delivered into the device and taken out of "incoming" only once
// the device holds them; outgoing messages written as files that smsd
// sends, each written to a temporary name in SPOOL and renamed into
// "outgoing", so smsd never reads half a file.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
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
    // is, when it is bad or the store refused it (logged); `*bad`, when
    // given, tells the first from the second. A file that is gone was
    // taken by another quillmodem of the device: true, as it is delivered.
    // Never follows a link.
    bool DeliverFile(SmsBridge& bridge, const std::filesystem::path& file, bool* bad = nullptr) const;

    // Delivers every file in "incoming" (oldest first) last written at
    // least `settle` ago, such as those that a crash left behind; returns
    // how many could not be delivered. Links and other non-files are
    // logged and left; a file left (bad, or delivered and kept) is passed
    // over at later calls while it stays as it is. `*settling`, when given,
    // is set to how long until the first file passed over as too young is
    // old enough, and to nothing when there is none.
    std::size_t DeliverAll(SmsBridge& bridge, std::chrono::seconds settle = std::chrono::seconds(0),
                           std::optional<std::chrono::milliseconds>* settling = nullptr) const;

    // Writes the outgoing file for `text` to `to`; false with the reason.
    bool WriteOutgoing(const std::u16string& to, const std::u16string& text, std::string* error) const;

    const std::filesystem::path& Path() const { return spool_; }

private:
    std::filesystem::path spool_;
    bool keep_;
    // Files that DeliverAll left in "incoming" (bad, or delivered and kept),
    // with their time of writing then: told once, not at every look.
    mutable std::map<std::filesystem::path, std::filesystem::file_time_type> left_;
};

}  // namespace modem
