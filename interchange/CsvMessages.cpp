/*
 * Cuts a CSV stream into records of fields and turns each one into a message; CsvField does the
 * quoting for the way out. The first record is the header: it fixes where each named column stands
 * and how many fields a record must have. Each later record is checked against that width,
 * converted, and passed to the message handler or reported as refused, after which reading goes
 * on. The record scanner also keeps the line and byte counts used in refusals and progress.
 */
#include "interchange/CsvMessages.h"

#include <map>
#include <vector>

#include "interchange/InterchangeText.h"

namespace interchange {
namespace {

// Reads CSV records one at a time from a file.
class CsvRecords {
public:
    explicit CsvRecords(std::FILE* file) : file_(file) {}

    // The next record's fields and the line it begins on; false at the end.
    // A quote left open runs to the end of the file.
    bool Next(std::vector<std::string>& fields, std::uint64_t* line) {
        fields.clear();
        int c = Get();
        while (c == '\r' || c == '\n') {  // blank lines are no records
            if (c == '\n') ++line_;
            c = Get();
        }
        if (c == EOF) return false;
        *line = line_ + 1;
        std::string field;
        bool quoted = false;
        bool wasQuoted = false;
        for (;; c = Get()) {
            if (quoted) {
                if (c == EOF) break;
                // A quote inside a quoted field needs one character of lookahead: a second quote
                // means one literal quote, anything else closes the field. "a""b",c gives the
                // fields a"b and c.
                if (c == '"') {
                    int next = Get();
                    if (next == '"') {
                        field.push_back('"');
                        continue;
                    }
                    quoted = false;
                    // The character after the closing quote goes through the unquoted rules below,
                    // so a comma or line break ends the field there and other characters are
                    // appended: "ab"c reads as abc.
                    c = next;
                } else {
                    if (c == '\n') ++line_;
                    field.push_back(static_cast<char>(c));
                    continue;
                }
            }
            // A quote opens a quoted field only at its start; in 5" pipe it is an ordinary
            // character.
            if (c == '"' && field.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
                continue;
            }
            if (c == ',') {
                fields.push_back(std::move(field));
                // A moved-from string has an unspecified value, so it is cleared before collecting
                // the next field.
                field.clear();
                wasQuoted = false;
                continue;
            }
            if (c == '\r') {
                int next = Get();
                // A lone CR ends the record too; the character read past it, which may be EOF, is
                // kept for the next Get.
                if (next != '\n') Unget(next);
                c = '\n';
            }
            if (c == '\n' || c == EOF) {
                if (c == '\n') ++line_;
                break;
            }
            field.push_back(static_cast<char>(c));
        }
        fields.push_back(std::move(field));
        return true;
    }

    bool Failed() const { return std::ferror(file_) != 0; }
    std::uint64_t Bytes() const { return bytes_; }

private:
    // Bytes are counted as they leave the file, so a character put back and read again counts
    // once.
    int Get() {
        if (ungot_ != kNone) {
            int c = ungot_;
            ungot_ = kNone;
            return c;
        }
        int c = std::fgetc(file_);
        if (c != EOF) ++bytes_;
        return c;
    }
    void Unget(int c) { ungot_ = c; }

    // Must differ from EOF, because EOF itself can be put back.
    static constexpr int kNone = -2;
    std::FILE* file_;
    std::uint64_t line_ = 0;
    std::uint64_t bytes_ = 0;
    int ungot_ = kNone;
};

}  // namespace

// Quotes only a text with a comma, quote, CR or LF: say "hi" becomes "say ""hi""", while plain
// text is returned as it is.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

ReadOutcome ReadCsvMessages(std::FILE* file, const RecordHandlers& handlers) {
    CsvRecords records(file);
    std::vector<std::string> fields;
    std::uint64_t line = 0;
    // fgetc gives EOF for a failure as well as for the end, so ferror tells them apart; an empty
    // file is complete with no messages.
    if (!records.Next(fields, &line)) return records.Failed() ? ReadOutcome::kUnreadable : ReadOutcome::kComplete;
    std::map<std::string, std::size_t> columns;
    for (std::size_t i = 0; i < fields.size(); ++i) columns[fields[i]] = i;
    if (!fields.empty() && fields[0].rfind("\xEF\xBB\xBF", 0) == 0) columns[fields[0].substr(3)] = 0;  // a spreadsheet's BOM
    for (const char* required : {"kind", "number", "time", "text"}) {
        if (columns.count(required) == 0) {
            handlers.refused(Refusal{line, 0,
                                     std::string("the header has no column \"") + required + "\" (expected: " +
                                         kCsvHeader + ")"});
            return ReadOutcome::kMalformed;
        }
    }
    const std::size_t width = fields.size();
    auto column = [&](const char* name) -> std::optional<std::size_t> {
        auto found = columns.find(name);
        if (found == columns.end()) return std::nullopt;
        return found->second;
    };
    while (records.Next(fields, &line)) {
        if (handlers.progress && line % 256 == 0) handlers.progress(records.Bytes());
        // Equal width keeps fields[*at] below in range, since the column positions come from the
        // header.
        if (fields.size() != width) {
            handlers.refused(Refusal{line, 0,
                                     "the record has " + std::to_string(fields.size()) + " fields; the header has " +
                                         std::to_string(width)});
            continue;
        }
        // An absent optional column reads as empty. The views point into `fields` and hold only
        // until the next record is read.
        auto field = [&](const char* name) -> std::string_view {
            std::optional<std::size_t> at = column(name);
            return at ? std::string_view(fields[*at]) : std::string_view();
        };
        ForeignMessage message;
        message.line = line;
        std::optional<MessageKind> kind = KindFromWord(field("kind"));
        if (!kind) {
            handlers.refused(Refusal{line, 0, "unknown kind \"" + std::string(field("kind")) +
                                                  "\" (received, sent, draft and outbox are known)"});
            continue;
        }
        message.kind = *kind;
        std::optional<std::int64_t> time = ParseIsoTime(field("time"));
        // An empty or absent sent_time becomes 0, unknown; one that is present but does not parse
        // refuses the record.
        std::optional<std::int64_t> sent =
            field("sent_time").empty() ? std::optional<std::int64_t>(0) : ParseIsoTime(field("sent_time"));
        if (!time || !sent) {
            handlers.refused(Refusal{line, 0, "the time is not ISO 8601: \"" +
                                                  std::string(!time ? field("time") : field("sent_time")) + "\""});
            continue;
        }
        message.time = *time;
        message.sentTime = *sent;
        std::optional<std::u16string> number = StrictUtf16(field("number"));
        std::optional<std::u16string> name = StrictUtf16(field("name"));
        std::optional<std::u16string> text = StrictUtf16(field("text"));
        if (!number || !name || !text) {
            handlers.refused(Refusal{line, 0, std::string(!number ? "number" : !name ? "name" : "text") +
                                                  " is not valid UTF-8 text"});
            continue;
        }
        std::u16string_view rest = *number;
        // Empty pieces are dropped: "+1;;+2;" gives +1 and +2, and an empty field gives no
        // numbers.
        while (!rest.empty()) {
            std::size_t cut = rest.find(u';');
            std::u16string_view one = rest.substr(0, cut);
            if (!one.empty()) message.numbers.emplace_back(one);
            rest = cut == std::u16string_view::npos ? std::u16string_view() : rest.substr(cut + 1);
        }
        message.contactName = std::move(*name);
        message.text = std::move(*text);
        message.read = field("read") == "1";
        if (!handlers.message(std::move(message))) return ReadOutcome::kStopped;
    }
    if (records.Failed()) return ReadOutcome::kUnreadable;
    if (handlers.progress) handlers.progress(records.Bytes());
    return ReadOutcome::kComplete;
}

}  // namespace interchange
