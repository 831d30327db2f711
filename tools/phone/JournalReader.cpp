#include "tools/phone/JournalReader.h"

#include <cctype>

#include "platform/Utf.h"

namespace phone {
namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    void Space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(char c) {
        Space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        Space();
        return at_ == text_.size();
    }

    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string value;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return value;
            if (c != '\\') {
                value += c;
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            char escape = text_[at_++];
            switch (escape) {
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                case 'b': value += '\b'; break;
                case 'f': value += '\f'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) return std::nullopt;
                    unsigned code = 0;
                    for (int i = 0; i < 4; ++i) {
                        char digit = text_[at_++];
                        if (!std::isxdigit(static_cast<unsigned char>(digit))) return std::nullopt;
                        code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(digit))
                                                                     ? digit - '0'
                                                                     : std::tolower(digit) - 'a' + 10);
                    }
                    // Surrogates written by \u escapes come only from control
                    // characters here; anything beyond the BMP arrives as raw UTF-8.
                    value += platform::ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
                    break;
                }
                default: value += escape;
            }
        }
        return std::nullopt;
    }

    // A literal (number, true, false, null) as its text.
    std::string Literal() {
        Space();
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' &&
               !std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

    bool NextIsString() {
        Space();
        return at_ < text_.size() && text_[at_] == '"';
    }

private:
    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<JournalFields> ParseJournalLine(const std::string& line) {
    Reader reader(line);
    if (!reader.Take('{')) return std::nullopt;
    JournalFields fields;
    if (reader.Take('}')) return reader.AtEnd() ? std::optional(fields) : std::nullopt;
    do {
        std::optional<std::string> name = reader.String();
        if (!name || !reader.Take(':')) return std::nullopt;
        if (reader.NextIsString()) {
            std::optional<std::string> value = reader.String();
            if (!value) return std::nullopt;
            fields[*name] = *value;
        } else {
            std::string literal = reader.Literal();
            if (literal.empty()) return std::nullopt;
            fields[*name] = literal == "null" ? std::nullopt : std::optional(literal);
        }
    } while (reader.Take(','));
    if (!reader.Take('}') || !reader.AtEnd()) return std::nullopt;
    return fields;
}

}  // namespace phone
