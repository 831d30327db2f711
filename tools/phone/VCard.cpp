/*
 * Turns the bytes of a vCard file into contacts and problems. The text is cut into physical lines,
 * these are joined into logical lines, and each logical line inside a card is parsed into a
 * property and handed to a CardReader. ParseVCards tracks whether it is outside a card, inside one
 * or skipping a malformed one; the reader holds the card being built, and both write to the same
 * VCardResult. A card needs Begin first, then Add for each property, then End, which alone stores
 * the contact. Values stay bytes until escapes and separators are resolved and only then become
 * UTF-16.
 */
#include "tools/phone/VCard.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/base/Utf.h"

namespace phone {
namespace {

// Serves for physical and logical lines alike. A joined line keeps the number of its first piece,
// so a problem points to where the property begins.
struct Line {
    std::size_t number = 0;   // first physical line
    std::string text;
};

// Names and parameters are upper-cased so that later comparisons can be exact, while the value
// keeps its case. Double quotes around parameters are already gone here.
struct Property {
    std::string name;                      // upper case, group removed
    std::vector<std::string> parameters;   // upper case, "TYPE=CELL,VOICE" or "CELL"
    std::string value;                     // raw, not yet decoded
};

std::string Upper(std::string_view text) {
    std::string result(text);
    // The cast matters for bytes above 0x7F: where char is signed they are negative, and
    // std::toupper is undefined for such values.
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string Lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Physical lines, without their line ends.
std::vector<Line> PhysicalLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    std::size_t number = 1;
    // With "<=" a text that ends in a line feed yields one last empty line ("a\n" gives "a" and
    // ""), and an empty text yields a single empty line. ParseVCards passes over empty lines,
    // inside and outside cards.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        lines.push_back({number++, std::string(piece)});
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

// Searches the whole string, so "ENCODING=QUOTED-PRINTABLE" and the bare word both match.
// LogicalLines passes a line's complete header, CardReader::Add one parameter at a time.
bool IsQuotedPrintable(const std::string& header) {
    return Upper(header).find("QUOTED-PRINTABLE") != std::string::npos;
}

// Logical lines: a line that starts with a space or tab continues the one
// before (its first character dropped); a quoted-printable value that ends
// with "=" continues on the next line.
std::vector<Line> LogicalLines(const std::vector<Line>& physical) {
    std::vector<Line> logical;
    bool softBreak = false;
    for (const Line& line : physical) {
        // Tested before folding, because the line after a soft break belongs to the value as it
        // stands: its leading space is text and must not be dropped.
        if (!logical.empty() && softBreak) {
            logical.back().text.pop_back();  // the "="
            logical.back().text += line.text;
        } else if (!logical.empty() && !line.text.empty() && (line.text[0] == ' ' || line.text[0] == '\t')) {
            // Unfolding adds nothing in place of the dropped character: "FN:Jo" followed by " hn"
            // becomes "FN:John".
            logical.back().text += line.text.substr(1);
        } else {
            logical.push_back(line);
        }
        // Looked at again after each join, so a value can run over many lines. The header must
        // name the encoding, since a plain or base64 value may also end with "=" without
        // continuing.
        const std::string& current = logical.back().text;
        std::size_t colon = current.find(':');
        softBreak = colon != std::string::npos && !current.empty() && current.back() == '=' &&
                    IsQuotedPrintable(current.substr(0, colon));
    }
    return logical;
}

// Splits at `separator` outside double quotes.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
    // Starting with one empty part means the result is never empty, which lets ParseProperty read
    // head[0] unchecked. Empty pieces are kept ("a;;b" gives three parts) and the quotes
    // themselves are dropped.
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// "item1.TEL;TYPE=cell:+36 1" gives the name "TEL", the parameter "TYPE=CELL" and the value "+36
// 1". Returns nothing when there is no colon outside quotes, or no name before it once the group
// is removed.
std::optional<Property> ParseProperty(const std::string& text) {
    // The name and parameters end at the first colon outside quotes.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::vector<std::string> head = SplitOutsideQuotes(std::string_view(text).substr(0, colon), ';');
    Property property;
    std::string name = head[0];
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    if (name.empty()) return std::nullopt;
    property.name = Upper(name);
    for (std::size_t i = 1; i < head.size(); ++i) property.parameters.push_back(Upper(head[i]));
    property.value = text.substr(colon + 1);
    return property;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives bytes and not text, because one character may take several escapes: "=C3=A1" becomes the
// two bytes of a single UTF-8 letter, which TextOf puts together later.
std::optional<std::string> DecodeQuotedPrintable(std::string_view value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '=') {
            bytes += value[i];
            continue;
        }
        // An "=" needs two more characters. One left at the end, as by a soft break on the last
        // line of the file, makes the value malformed.
        if (i + 2 >= value.size()) return std::nullopt;
        int high = HexValue(value[i + 1]);
        int low = HexValue(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return bytes;
}

// Bytes as text: UTF-8 when they are, otherwise Latin-1 (older 2.1 files).
std::u16string TextOf(const std::string& bytes) {
    if (platform::IsValidUtf8(bytes)) return platform::FromUtf8(bytes);
    std::u16string text;
    // Latin-1 codes equal the first 256 Unicode code points, so each byte becomes one code unit.
    // Without the unsigned step a signed byte 0xE1 would widen to 0xFFE1 in place of 0x00E1.
    for (char c : bytes) text += static_cast<char16_t>(static_cast<unsigned char>(c));
    return text;
}

// A structured value's components (split at unescaped `separator`), each
// with its escapes resolved.
std::vector<std::u16string> Components(const std::string& value, char separator) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // The escaped character is consumed here, so it can't act as a separator:
        // "Smith\;Jones;Ann" split at ";" gives "Smith;Jones" and "Ann". A backslash at the very
        // end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            parts.back() += next == 'n' || next == 'N' ? '\n' : next;
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    std::vector<std::u16string> texts;
    for (const std::string& part : parts) texts.push_back(TextOf(part));
    return texts;
}

std::u16string Trimmed(std::u16string text) {
    auto space = [](char16_t c) { return c == u' ' || c == u'\t'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

// The type words of a TEL property, lower case: "TYPE=cell,voice", bare
// "CELL" (2.1) and quoted lists all count.
std::vector<std::string> TypeWords(const Property& property) {
    std::vector<std::string> words;
    for (const std::string& parameter : property.parameters) {
        std::string list = parameter;
        std::size_t equals = parameter.find('=');
        if (equals != std::string::npos) {
            // Other named parameters, such as "PREF=1", say nothing about the field. The name is
            // upper case already, so the comparison can be exact.
            if (parameter.substr(0, equals) != "TYPE") continue;
            list = parameter.substr(equals + 1);
        }
        // ParseProperty has removed the quotes by now, so a quoted list such as TYPE="cell,voice"
        // arrives as TYPE=CELL,VOICE and is split at its comma like an unquoted one.
        for (std::string word : SplitOutsideQuotes(list, ',')) {
            word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
            if (!word.empty()) words.push_back(Lower(word));
        }
    }
    return words;
}

bool HasWord(const std::vector<std::string>& words, std::initializer_list<const char*> any) {
    for (const char* wanted : any) {
        if (std::find(words.begin(), words.end(), wanted) != words.end()) return true;
    }
    return false;
}

// The fields a number of these types may go to, most fitting first.
std::vector<Telephone> Candidates(const std::vector<std::string>& words) {
    using T = Telephone;
    std::vector<T> fields;
    // The order of the tests decides for a number with several types: "home,fax" is a fax and
    // "work,cell" a mobile, so home and work count only when no more specific word is there.
    if (HasWord(words, {"fax"})) {
        fields.push_back(HasWord(words, {"home"}) ? T::HomeFax : T::BusinessFax);
    } else if (HasWord(words, {"cell", "mobile", "pcs", "text"})) {
        fields.push_back(T::Mobile);
    } else if (HasWord(words, {"pager"})) {
        fields.push_back(T::Pager);
    } else if (HasWord(words, {"car"})) {
        fields.push_back(T::Car);
    } else if (HasWord(words, {"radio", "x-radio"})) {
        fields.push_back(T::Radio);
    } else if (HasWord(words, {"assistant", "x-assistant"})) {
        fields.push_back(T::Assistant);
    } else if (HasWord(words, {"home"})) {
        fields.insert(fields.end(), {T::Home, T::Home2});
    } else if (HasWord(words, {"work"})) {
        fields.insert(fields.end(), {T::Business, T::Business2});
    }
    // The general fields follow as a fallback, without repeating those already listed: for "work"
    // the result is Business, Business2, Mobile, Home, Home2.
    for (T general : {T::Mobile, T::Home, T::Home2, T::Business, T::Business2}) {
        if (std::find(fields.begin(), fields.end(), general) == fields.end()) fields.push_back(general);
    }
    return fields;
}

class CardReader {
public:
    explicit CardReader(VCardResult& result) : result_(result) {}

    // Resets every per-card field, so nothing of a card abandoned halfway reaches the next one.
    void Begin(std::size_t line) {
        contact_ = VCardContact();
        start_ = line;
        version_.clear();
        haveName_ = false;
        fullName_.clear();
        pendingNumbers_.clear();
    }

    // False with `problem` set when the property makes the card malformed.
    bool Add(const Line& line, const Property& property, std::string* problem) {
        std::optional<std::string> bytes = property.value;
        if (std::any_of(property.parameters.begin(), property.parameters.end(), IsQuotedPrintable)) {
            bytes = DecodeQuotedPrintable(property.value);
            if (!bytes) {
                *problem = "malformed quoted-printable value of " + property.name;
                return false;
            }
        }
        // VERSION may stand anywhere in the card; End checks that it was seen at all.
        if (property.name == "VERSION") {
            version_ = *bytes;
            if (version_ != "2.1" && version_ != "3.0" && version_ != "4.0") {
                *problem = "unsupported vCard version " + version_;
                return false;
            }
        } else if (property.name == "N") {
            std::vector<std::u16string> parts = Components(*bytes, ';');
            // Makes sure that all five indexes below exist: "N:Doe;Jane" has two components and
            // gets three empty ones. Components beyond the fifth are ignored.
            parts.resize(std::max<std::size_t>(parts.size(), 5));
            contact_.lastName = Trimmed(parts[0]);
            contact_.firstName = Trimmed(parts[1]);
            contact_.middleName = Trimmed(parts[2]);
            contact_.title = Trimmed(parts[3]);
            contact_.suffix = Trimmed(parts[4]);
            haveName_ = true;
        } else if (property.name == "FN") {
            // Components is called here for its escapes. With \x01 as the separator, commas and
            // semicolons stay in the text, so "Doe, Jane" remains one name.
            fullName_ = Trimmed(Components(*bytes, '\x01')[0]);
        } else if (property.name == "CATEGORIES") {
            for (const std::u16string& category : Components(*bytes, ',')) {
                std::u16string name = Trimmed(category);
                if (name.empty()) continue;
                if (!contact_.categories.empty()) contact_.categories += u", ";
                contact_.categories += name;
            }
        } else if (property.name == "TEL") {
            std::u16string number = Trimmed(Components(*bytes, '\x01')[0]);
            if (number.rfind(u"tel:", 0) == 0) number = number.substr(4);
            // Numbers wait until End, because which field one gets depends on the types of the
            // others. The line number is kept for the report if no field is free.
            if (!number.empty()) pendingNumbers_.push_back({line.number, TypeWords(property), number});
        }
        return true;
    }

    // False with `problem` set when the card as a whole is malformed.
    bool End(std::string* problem) {
        if (version_.empty()) {
            *problem = "card without VERSION";
            return false;
        }
        // An N property wins over FN even when its parts are empty. FN alone goes whole into the
        // first name, with no attempt to split it.
        if (!haveName_) {
            if (fullName_.empty()) {
                *problem = "card without N or FN";
                return false;
            }
            contact_.firstName = fullName_;
        }
        // Typed numbers first, so an untyped one does not take a field that a
        // later typed number names.
        std::stable_sort(pendingNumbers_.begin(), pendingNumbers_.end(),
                         [](const Pending& a, const Pending& b) { return !a.types.empty() && b.types.empty(); });
        // With an untyped number 1 before a cell number 2, the sort puts 2 first: it takes Mobile,
        // and 1 moves on to Home. Numbers of equal standing keep the order of the file.
        for (const Pending& pending : pendingNumbers_) Place(pending);
        result_.contacts.push_back(contact_);
        return true;
    }

    std::size_t Start() const { return start_; }

private:
    struct Pending {
        std::size_t line;
        std::vector<std::string> types;
        std::u16string number;
    };

    // Takes the first empty candidate and never overwrites: two cell numbers end up in Mobile and
    // Home. A number that finds no place is reported, but the contact is still stored.
    void Place(const Pending& pending) {
        for (Telephone field : Candidates(pending.types)) {
            std::u16string& slot = contact_.telephones[static_cast<std::size_t>(field)];
            if (slot.empty()) {
                slot = pending.number;
                return;
            }
        }
        result_.problems.push_back({pending.line, "telephone number " + platform::ToUtf8(pending.number) +
                                                      " dropped: no free telephone field"});
    }

    VCardResult& result_;
    VCardContact contact_;
    std::size_t start_ = 0;
    std::string version_;
    bool haveName_ = false;
    std::u16string fullName_;
    std::vector<Pending> pendingNumbers_;
};

}  // namespace

VCardResult ParseVCards(std::string_view text) {
    VCardResult result;
    CardReader reader(result);
    bool inCard = false;
    bool skipping = false;  // inside a malformed card, until its END
    for (const Line& line : LogicalLines(PhysicalLines(text))) {
        std::string upper = Upper(line.text);
        if (upper == "BEGIN:VCARD") {
            // A BEGIN inside an open card abandons that card unstored. The report has to come
            // before Begin, which replaces the start line; a card being skipped has had its report
            // already.
            if (inCard && !skipping) {
                result.problems.push_back({reader.Start(), "card without END:VCARD"});
            }
            reader.Begin(line.number);
            inCard = true;
            skipping = false;
            continue;
        }
        if (!inCard) {
            if (!line.text.empty()) result.problems.push_back({line.number, "text outside a card"});
            continue;
        }
        if (upper == "END:VCARD") {
            std::string problem;
            // End is not called for a skipped card, so a malformed card never adds a contact.
            if (!skipping && !reader.End(&problem)) result.problems.push_back({reader.Start(), problem});
            inCard = false;
            skipping = false;
            continue;
        }
        if (skipping || line.text.empty()) continue;
        std::optional<Property> property = ParseProperty(line.text);
        std::string problem;
        if (!property) {
            problem = "malformed line (no property name and colon)";
        } else if (reader.Add(line, *property, &problem)) {
            continue;
        }
        result.problems.push_back({line.number, problem});
        // The rest of the card is passed over until its END or the next BEGIN, so one bad line
        // does not bring a report for each line after it.
        skipping = true;
    }
    if (inCard && !skipping) result.problems.push_back({reader.Start(), "card without END:VCARD"});
    // Problems don't arise in line order: dropped numbers and a missing END are reported only when
    // the card closes, some under earlier lines than problems already listed.
    std::stable_sort(result.problems.begin(), result.problems.end(),
                     [](const VCardProblem& a, const VCardProblem& b) { return a.line < b.line; });
    return result;
}

}  // namespace phone
