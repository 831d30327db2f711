/*
 * Finds gammu-smsd's inbox directory from its configuration and turns the part files in it into
 * whole messages. TakeNew groups the files by name, waits until all parts found are old enough,
 * and joins their texts; number and timestamp come from the file name. taken_ remembers the
 * messages handed out or given up on, so one object returns a message at most once. That memory is
 * not saved, so a new object returns the same files again and the receiver has to recognise
 * repeats.
 */
#include "tools/modem/GammuInbox.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "platform/base/Utf.h"
#include "tools/modem/GammuMessage.h"
#include "tools/modem/ModemLog.h"

namespace modem {
namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    // The "\r" is what std::getline leaves of a line that ends in CRLF.
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The name's fields: IN<date>, <time>, <serial>, the number (which may hold
// "_"), <part>.txt; nothing for another name.
std::optional<std::vector<std::string>> InboxFields(const std::string& name) {
    if (!name.starts_with("IN") || !name.ends_with(".txt") || !GammuInboxStamp(name)) return std::nullopt;
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t end; (end = name.find('_', at)) != std::string::npos; at = end + 1) {
        fields.push_back(name.substr(at, end - at));
    }
    fields.push_back(name.substr(at));
    if (fields.size() < 5) return std::nullopt;
    std::string number = fields[3];
    // Everything between the third field and the last is the number:
    // "IN<date>_<time>_00_a_b_01.txt" splits into six fields and gives the number "a_b" and the
    // part "01.txt".
    for (std::size_t i = 4; i + 1 < fields.size(); ++i) number += "_" + fields[i];
    return std::vector<std::string>{fields[0], fields[1], fields[2], number, fields.back()};
}

// A part's text: UTF-8, or UTF-16 with its byte-order mark.
std::optional<std::string> PartText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Catches a file that could not be opened, which would otherwise pass as an empty text.
    if (!in.eof() && in.fail()) return std::nullopt;
    // FF FE marks little-endian UTF-16. With an odd length the bytes go on to the UTF-8 check,
    // which refuses them because FF never occurs in UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE && bytes.size() % 2 == 0) {
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // The low byte comes first: 41 00 gives 0x0041, "A". The casts keep bytes above 127
            // from being sign-extended.
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return platform::ToUtf8(text);
    }
    if (!platform::IsValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::filesystem::path> GammuInboxPath(const std::filesystem::path& config, std::string* why) {
    std::ifstream in(config);
    if (!in) {
        *why = config.string() + " cannot be read";
        return std::nullopt;
    }
    std::string section;
    std::map<std::string, std::string> smsd;
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(Trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        std::size_t equals = line.find('=');
        if (section != "smsd" || equals == std::string::npos) continue;
        // Keys are lowered and values keep their case, as a path needs. Only the first "=" splits,
        // so a value may contain more of them, and a repeated key takes its last value.
        smsd[Lower(Trimmed(line.substr(0, equals)))] = Trimmed(line.substr(equals + 1));
    }
    // A missing key reads as empty here, so a configuration that names no service is refused too.
    if (Lower(smsd["service"]) != "files") {
        *why = "gammu-smsd keeps its inbox in its database (service " + smsd["service"] + ")";
        return std::nullopt;
    }
    if (Lower(smsd["inboxformat"]) == "detail") {
        *why = "gammu-smsd keeps its inbox in the \"detail\" format";
        return std::nullopt;
    }
    if (smsd["inboxpath"].empty()) {
        *why = config.string() + " names no inboxpath";
        return std::nullopt;
    }
    std::filesystem::path inbox = smsd["inboxpath"];
    // gammu-smsd takes a relative path from its own working directory; the
    // configuration's directory is the best guess.
    return inbox.is_absolute() ? inbox : config.parent_path() / inbox;
}

std::string GammuInboxNumber(const std::string& fileName) {
    std::optional<std::vector<std::string>> fields = InboxFields(fileName);
    return fields ? (*fields)[3] : "";
}

GammuInbox::GammuInbox(std::filesystem::path directory, std::chrono::seconds settle)
    : directory_(std::move(directory)), settle_(settle) {}

std::vector<SmsBridge::Arrival> GammuInbox::TakeNew() {
    // The parts of each message, by its name without the part number.
    std::map<std::string, std::map<std::string, std::filesystem::path>> messages;
    std::error_code ignored;
    auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored)) {
        std::string name = entry.path().filename().string();
        std::optional<std::vector<std::string>> fields = InboxFields(name);
        // symlink_status does not follow links, so a symbolic link is left out even when it points
        // to a regular file.
        if (!fields || !std::filesystem::is_regular_file(entry.symlink_status(ignored))) continue;
        std::string message = name.substr(0, name.size() - fields->back().size());
        if (taken_.contains(message)) continue;
        // The inner map sorts by the last field as text, "00.txt" before "01.txt", and the parts
        // are joined in that order. This is the numeric order as long as the part numbers have the
        // same width.
        messages[message][fields->back()] = entry.path();
    }
    std::vector<SmsBridge::Arrival> arrivals;
    for (const auto& [message, parts] : messages) {
        // One part that is too new, or whose time cannot be read, holds back the whole message. It
        // is not entered in taken_, so the next call looks at it again.
        bool settled = std::all_of(parts.begin(), parts.end(), [&](const auto& part) {
            std::error_code failed;
            auto written = std::filesystem::last_write_time(part.second, failed);
            return !failed && now - written >= settle_;
        });
        if (!settled) continue;
        std::string text;
        bool read = true;
        for (const auto& [number, file] : parts) {
            std::optional<std::string> part = PartText(file);
            if (!part) {
                LogError("not delivered: " + file.string() + ": the file cannot be read as UTF-8 or UTF-16 text");
                read = false;
                break;
            }
            text += *part;
        }
        // Entered even when a part was unreadable, so the error is not logged again on each call;
        // such a message is not retried by this object.
        taken_.insert(message);
        if (!read) continue;
        // There is at least one part, since a message enters the map together with its first file.
        const std::filesystem::path& first = parts.begin()->second;
        phone::IncomingSms sms{platform::FromUtf8(GammuInboxNumber(first.filename().string())),
                               platform::FromUtf8(text), GammuInboxStamp(first.filename().string())};
        arrivals.push_back({std::move(sms), first.string()});
    }
    return arrivals;
}

}  // namespace modem
