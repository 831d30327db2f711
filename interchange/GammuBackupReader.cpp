/*
 * Reads an INI-like backup line by line and turns its message sections into messages.
 * ReadGammuBackup collects the keys of one section at a time and gives it to Reader::Take when the
 * next header or the end of the file closes it. Take converts the section and delivers it at once,
 * or holds it in pending_ while other parts of a longer message are still to come. Finish must
 * follow the last Take, as it delivers the groups that stayed incomplete.
 */
#include "interchange/GammuBackupReader.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "interchange/InterchangeText.h"

namespace interchange {
namespace {

struct Section {
    std::uint64_t line = 0;
    std::map<std::string, std::string> values;  // keys folded to lower case
    std::string Get(const std::string& key) const {
        auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    }
};

std::string Trim(std::string_view text) {
    // CR is trimmed as well because lines are cut at LF only, so CRLF files read the same.
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An odd number of digits or any other character gives no result; empty input gives an empty list.
// "4f" is 4 * 16 + 15 = 79.
std::optional<std::vector<unsigned char>> HexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            char c = hex[k];
            int digit = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<unsigned char>(value));
    }
    return bytes;
}

// Hex UCS-2 (big-endian UTF-16, as gammu writes it), checked for pairing.
std::optional<std::u16string> HexText(std::string_view hex) {
    std::optional<std::vector<unsigned char>> bytes = HexBytes(hex);
    if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i < bytes->size(); i += 2) {
        // High byte first: "00480069" is 0x0048, 0x0069, the text Hi.
        text.push_back(static_cast<char16_t>(((*bytes)[i] << 8) | (*bytes)[i + 1]));
    }
    if (!StrictUtf8(text)) return std::nullopt;
    return text;
}

// The concatenation of a user data header: reference, parts, sequence.
struct Concatenation {
    int reference = 0;
    int total = 0;
    int sequence = 0;
};

std::optional<Concatenation> ConcatenationOf(std::string_view udhHex) {
    std::optional<std::vector<unsigned char>> udh = HexBytes(udhHex);
    if (!udh || udh->size() < 2) return std::nullopt;
    // The first byte counts the bytes after it; taking the smaller bound keeps a header that
    // claims more than it has from being read past its end.
    std::size_t end = std::min<std::size_t>(udh->size(), 1 + (*udh)[0]);
    for (std::size_t i = 1; i + 1 < end;) {
        unsigned char element = (*udh)[i];
        unsigned char length = (*udh)[i + 1];
        const unsigned char* value = udh->data() + i + 2;
        if (i + 2 + length > end) break;
        // For 0500030C0201, end is 6 and the element at index 1 has length 3, which gives
        // reference 12, total 2, sequence 1.
        if (element == 0x00 && length == 3) return Concatenation{value[0], value[1], value[2]};
        // This form has a two-byte reference, high byte first: 01 2C is 256 + 44 = 300.
        if (element == 0x08 && length == 4) return Concatenation{(value[0] << 8) | value[1], value[2], value[3]};
        i += 2 + length;
    }
    return std::nullopt;
}

struct PartOfMessage {
    int sequence = 0;
    ForeignMessage message;
};

class Reader {
public:
    explicit Reader(const RecordHandlers& handlers) : handlers_(handlers) {}

    // False when the handler asked to stop.
    bool Take(const Section& section) {
        std::optional<ForeignMessage> message = Message(section);
        // A refused section does not stop the reading; if it was one part of a longer message, the
        // others wait in pending_ for Finish.
        if (!message) return true;
        std::optional<Concatenation> concatenation = ConcatenationOf(section.Get("udh"));
        if (!concatenation || concatenation->total <= 1) return handlers_.message(std::move(*message));
        // Parts belong together when first number, reference and total all agree; different
        // senders may use the same reference.
        Key key{message->numbers.empty() ? std::u16string() : message->numbers[0], concatenation->reference,
                concatenation->total};
        std::vector<PartOfMessage>& parts = pending_[key];
        parts.push_back(PartOfMessage{concatenation->sequence, std::move(*message)});
        if (static_cast<int>(parts.size()) < concatenation->total) return true;
        // `parts` refers into pending_, so it is joined before the erase. Erasing lets a later
        // message with the same key start a new group.
        ForeignMessage joined = Join(parts);
        pending_.erase(key);
        return handlers_.message(std::move(joined));
    }

    bool Finish() {
        // Groups come out in key order, not file order, with the text of the parts that are
        // present.
        for (auto& [key, parts] : pending_) {
            if (!handlers_.message(Join(parts))) return false;
        }
        pending_.clear();
        return true;
    }

private:
    using Key = std::tuple<std::u16string, int, int>;

    static ForeignMessage Join(std::vector<PartOfMessage>& parts) {
        // Stable, so parts with equal sequence numbers keep the order of the file.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const PartOfMessage& a, const PartOfMessage& b) { return a.sequence < b.sequence; });
        // Kind, numbers, times and name come from the lowest sequence; the others add only their
        // text. There is a first element because Take adds a part as soon as it creates an entry.
        ForeignMessage joined = std::move(parts[0].message);
        for (std::size_t i = 1; i < parts.size(); ++i) joined.text += parts[i].message.text;
        // The first part read is the record a refusal or a report names.
        for (const PartOfMessage& part : parts) joined.line = std::min(joined.line, part.message.line);
        return joined;
    }

    std::optional<ForeignMessage> Message(const Section& section) {
        ForeignMessage message;
        message.line = section.line;
        std::string pdu = Lower(section.Get("pdu"));
        std::string state = Lower(section.Get("state"));
        if (pdu == "deliver") {
            message.kind = MessageKind::kReceived;
            message.read = state == "read";
        } else if (pdu == "submit" || pdu == "status_report") {
            // Any state other than "sent", an absent one included, puts the message in the outbox.
            message.kind = state == "sent" ? MessageKind::kSent : MessageKind::kOutbox;
            message.read = true;
        } else {
            Refuse(section.line, "unknown PDU \"" + section.Get("pdu") + "\" (Deliver, Submit and Status_Report are known)");
            return std::nullopt;
        }
        std::string when = section.Get("datetime");
        if (when.empty()) when = section.Get("sent");
        std::optional<std::int64_t> time = ParseGammuTime(when);
        if (!time) {
            Refuse(section.line, "the time is not one: \"" + when + "\" (YYYYMMDDTHHMMSS)");
            return std::nullopt;
        }
        message.time = *time;
        if (message.kind == MessageKind::kReceived && !section.Get("sent").empty()) {
            // A stamp that does not parse becomes 0, unknown; only the main time above can refuse
            // the message.
            message.sentTime = ParseGammuTime(section.Get("sent")).value_or(0);
        }
        std::optional<std::u16string> number;
        if (!section.Get("numberunicode").empty()) {
            number = HexText(section.Get("numberunicode"));
        } else {
            number = StrictUtf16(section.Get("number"));
        }
        if (!number) {
            Refuse(section.line, "the number is not valid text");
            return std::nullopt;
        }
        if (!number->empty()) message.numbers.push_back(std::move(*number));
        std::optional<std::u16string> name = StrictUtf16(section.Get("name"));
        // A name that is not valid text is left out; unlike the number, it does not cost the
        // message.
        if (name) message.contactName = std::move(*name);
        if (Lower(section.Get("coding")) == "8bit") {
            Refuse(section.line, "an 8bit (binary) message has no text");
            return std::nullopt;
        }
        for (int part = 0; part < 100; ++part) {
            // Part 7 looks for text07, part 12 for text12. The first absent key ends the text,
            // even if later ones exist.
            std::string key = std::string("text") + static_cast<char>('0' + part / 10) + static_cast<char>('0' + part % 10);
            auto found = section.values.find(key);
            if (found == section.values.end()) break;
            std::optional<std::u16string> text = HexText(found->second);
            if (!text) {
                Refuse(section.line, "Text" + key.substr(4) + " is not valid text (hex UCS-2)");
                return std::nullopt;
            }
            message.text += *text;
        }
        return message;
    }

    void Refuse(std::uint64_t line, const std::string& reason) { handlers_.refused(Refusal{line, 0, reason}); }

    const RecordHandlers& handlers_;
    std::map<Key, std::vector<PartOfMessage>> pending_;
};

std::string Unquote(std::string value) {
    // The size test keeps a single quote character from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

ReadOutcome ReadGammuBackup(std::FILE* file, const RecordHandlers& handlers) {
    Reader reader(handlers);
    std::optional<Section> section;
    std::string line;
    std::uint64_t number = 0;
    std::uint64_t bytes = 0;
    int c = 0;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        if (c == EOF) {
            if (std::ferror(file)) return ReadOutcome::kUnreadable;
            // The last line may lack its line break: it is still processed, and the loop ends
            // after it.
            more = false;
            if (line.empty()) break;
        }
        ++number;
        bytes += line.size() + 1;
        std::string text = Trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[' && text.back() == ']') {
            if (section && !reader.Take(*section)) return ReadOutcome::kStopped;
            section.reset();
            std::string name = text.substr(1, text.size() - 2);
            // A section of another name leaves `section` empty, so its keys are skipped below.
            // Only the beginning must match, in upper or lower case: [SMSBackup000] qualifies.
            if (Lower(name).rfind("smsbackup", 0) == 0) section = Section{number, {}};
            if (handlers.progress && number % 256 == 0) handlers.progress(bytes);
            continue;
        }
        if (!section) continue;
        // Split at the first =, so a value may contain more of them; a repeated key keeps its last
        // value.
        std::size_t equals = text.find('=');
        if (equals == std::string::npos) continue;
        section->values[Lower(Trim(text.substr(0, equals)))] = Unquote(Trim(text.substr(equals + 1)));
    }
    // No header follows the last section, so it is taken here, before Finish, since it may
    // complete a group.
    if (section && !reader.Take(*section)) return ReadOutcome::kStopped;
    if (!reader.Finish()) return ReadOutcome::kStopped;
    if (handlers.progress) handlers.progress(bytes);
    return ReadOutcome::kComplete;
}

}  // namespace interchange
