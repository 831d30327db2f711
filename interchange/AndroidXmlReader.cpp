/*
 * Reads an XML message backup in one pass and hands its records to the caller's handlers.
 * ReadAndroidXml reads the file in chunks, sends them through SurrogateReferenceFilter and gives
 * the result to expat, whose callbacks drive Reader. Reader handles an sms at its start tag but
 * gathers an mms until its end tag, because parts and addresses come between. A record with a bad
 * field is refused alone and reading goes on; a wrong root, an entity declaration or broken XML
 * ends the read. One filter must see the chunks in file order, since it holds an unfinished
 * reference back for the next call.
 */
#include "interchange/AndroidXmlReader.h"

#include <expat.h>

#include <cstring>
#include <string>
#include <vector>

#include "interchange/InterchangeText.h"

namespace interchange {

// ---- Surrogate references ----------------------------------------------------

namespace {

// A character reference at `at` ("&#NNN;" or "&#xHHH;"): its value and its
// length. Nothing when the text there is no such reference; `unfinished`
// when the text ends before the reference could end.
std::optional<char32_t> ReferenceAt(std::string_view text, std::size_t at, std::size_t* length, bool* unfinished) {
    *unfinished = false;
    constexpr std::size_t kLongest = 12;  // "&#x10FFFF;" and a little room
    if (at + 1 >= text.size()) {
        *unfinished = text[at] == '&';
        return std::nullopt;
    }
    if (text[at] != '&' || text[at + 1] != '#') return std::nullopt;
    std::size_t i = at + 2;
    bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // The limit also keeps `value` within 32 bits: the ";" must stand at offset 11 or sooner,
    // which leaves room for 8 hex or 9 decimal digits. A longer run of digits is no reference, so
    // it is not held back without end.
    for (; i < text.size() && i - at < kLongest; ++i) {
        char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (c == ';') {
            if (digits == 0) return std::nullopt;
            *length = i + 1 - at;
            return value;
        }
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        ++digits;
    }
    *unfinished = i == text.size();
    return std::nullopt;
}

// Goes through UTF-16 because StrictUtf8 takes such units: 0x1F600 becomes 0xD83D 0xDE00. The
// result is dereferenced unchecked, so a caller must not pass a lone surrogate; Feed passes only
// joined pairs and kBrokenCharacter, which has its own branch.
void AppendUtf8(std::string& out, char32_t point) {
    std::u16string units;
    if (point >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(point));
    }
    if (point == kBrokenCharacter) {
        out += "\xEF\xB7\x90";
        return;
    }
    out += *StrictUtf8(units);
}

bool IsHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Expat rejects a reference to a surrogate, so a high and a low one are joined here first:
// "&#55357;&#56832;" is 0xD83D and 0xDE00 and gives 0x1F600. A half without its partner becomes
// kBrokenCharacter, which lets the parse go on and TextOf refuse just that record. The final call
// must set `last`, or a held tail would be lost.
std::string SurrogateReferenceFilter::Feed(std::string_view chunk, bool last) {
    std::string text = held_;
    text.append(chunk);
    held_.clear();
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = text.find('&', i);
        if (next == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, next - i);
        i = next;
        std::size_t length = 0;
        bool unfinished = false;
        std::optional<char32_t> value = ReferenceAt(text, i, &length, &unfinished);
        if (unfinished && !last) {
            held_ = text.substr(i);
            return out;
        }
        // Only the "&" is copied and the search goes on behind it, so an ordinary reference such
        // as "&amp;" reaches expat whole.
        if (!value || (!IsHigh(*value) && !IsLow(*value))) {
            out.push_back('&');
            ++i;
            continue;
        }
        if (IsLow(*value)) {
            AppendUtf8(out, kBrokenCharacter);
            i += length;
            continue;
        }
        std::size_t secondLength = 0;
        std::optional<char32_t> second =
            i + length < text.size() ? ReferenceAt(text, i + length, &secondLength, &unfinished) : std::nullopt;
        // A high half at the very end of the chunk may have its partner in the next one, so it
        // waits in held_. On the last call no partner can come, and it is marked broken.
        if (i + length >= text.size()) unfinished = true;
        if (!second && unfinished && !last) {
            held_ = text.substr(i);
            return out;
        }
        if (second && IsLow(*second)) {
            AppendUtf8(out, 0x10000 + ((*value - 0xD800) << 10) + (*second - 0xDC00));
            i += length + secondLength;
        } else {
            // Only the first half is consumed: what follows may itself be a high half with a
            // partner, and the next turn looks at it afresh.
            AppendUtf8(out, kBrokenCharacter);
            i += length;
        }
    }
    return out;
}

// ---- The reader ------------------------------------------------------------

namespace {

constexpr std::size_t kMaxParts = 15;  // what a stored message holds

// A view of expat's attribute array, where names and values alternate and a null ends the list.
// The strings last only for the callback, so whatever must outlive it is copied, as into
// PendingMms.
struct Attributes {
    const XML_Char** pairs;
    const char* Get(const char* name) const {
        for (const XML_Char** p = pairs; *p != nullptr; p += 2) {
            if (std::strcmp(p[0], name) == 0) return p[1];
        }
        return nullptr;
    }
    // The value, with the application's "null" for a missing one.
    std::string_view Text(const char* name) const {
        const char* value = Get(name);
        if (value == nullptr || std::strcmp(value, "null") == 0) return {};
        return value;
    }
};

struct PendingPart {
    std::string contentType;
    std::string name;
    std::string text;
    std::string data;
    bool hasText = false;
    bool hasData = false;
};

// The fields of an open mms as raw text, checked only at the end tag, in Reader::Mms. `line` keeps
// the place of the start tag, because the parser has moved on by then and refusals should point to
// the record's beginning.
struct PendingMms {
    std::uint64_t line = 0;
    std::string date, box, read, dateSent, address, contactName;
    std::vector<PendingPart> parts;
    std::vector<std::pair<std::string, int>> addrs;  // address, type
};

class Reader {
public:
    Reader(XML_Parser parser, const RecordHandlers& handlers) : parser_(parser), handlers_(handlers) {}

    // depth_ is 1 for the root and 2 for a record. An sms or mms nested deeper is ignored, as are
    // unknown elements, while part and addr count at any depth inside an open mms.
    void Start(const XML_Char* name, const XML_Char** attributes) {
        ++depth_;
        Attributes attrs{attributes};
        if (depth_ == 1) {
            if (std::strcmp(name, "smses") != 0) {
                Fail(/*withColumn=*/true, "this is no SMS backup: its root is <" + std::string(name) + ">, not <smses>");
            }
            return;
        }
        if (depth_ == 2 && std::strcmp(name, "sms") == 0) {
            Sms(attrs);
        } else if (depth_ == 2 && std::strcmp(name, "mms") == 0) {
            mms_.emplace();
            mms_->line = XML_GetCurrentLineNumber(parser_);
            mms_->date = attrs.Text("date");
            mms_->box = attrs.Text("msg_box");
            mms_->read = attrs.Text("read");
            mms_->dateSent = attrs.Text("date_sent");
            mms_->address = attrs.Text("address");
            mms_->contactName = attrs.Text("contact_name");
        } else if (mms_ && std::strcmp(name, "part") == 0) {
            PendingPart part;
            part.contentType = attrs.Text("ct");
            for (const char* field : {"cl", "name", "fn"}) {
                if (!attrs.Text(field).empty()) {
                    part.name = attrs.Text(field);
                    break;
                }
            }
            if (const char* text = attrs.Get("text")) {
                part.text = text;
                part.hasText = true;
            }
            if (const char* data = attrs.Get("data")) {
                part.data = data;
                part.hasData = true;
            }
            mms_->parts.push_back(std::move(part));
        } else if (mms_ && std::strcmp(name, "addr") == 0) {
            std::optional<std::int64_t> type = ParseInteger(attrs.Text("type"));
            mms_->addrs.emplace_back(std::string(attrs.Text("address")), type ? static_cast<int>(*type) : 0);
        }
    }

    void End(const XML_Char* name) {
        if (depth_ == 2 && mms_ && std::strcmp(name, "mms") == 0) {
            Mms(*mms_);
            mms_.reset();
        }
        --depth_;
    }

    // An entity declared in the file: refused before it can be expanded.
    void EntityDeclared(const XML_Char* name) {
        // The place within a declaration says nothing more than its line.
        Fail(/*withColumn=*/false, "the file declares the entity \"" + std::string(name) +
             "\"; entity declarations are refused (they can expand without bound or fetch other files)");
    }

    bool Failed() const { return failed_; }
    bool StoppedByHandler() const { return stopped_; }

private:
    // Ends the whole read, where Refuse only reports and leaves its caller to drop the record.
    // Expat counts columns from 0, hence the + 1; a column of 0 stands for none. XML_StopParser
    // returns here, and XML_Parse reports the error once the callback is done.
    void Fail(bool withColumn, const std::string& reason) {
        handlers_.refused(Refusal{XML_GetCurrentLineNumber(parser_),
                                  withColumn ? XML_GetCurrentColumnNumber(parser_) + 1 : 0, reason});
        failed_ = true;
        XML_StopParser(parser_, XML_FALSE);
    }

    void Refuse(std::uint64_t line, const std::string& reason) { handlers_.refused(Refusal{line, 0, reason}); }

    // A handler that returns false wants no more messages. stopped_ lets ReadAndroidXml tell this
    // from an error, since XML_Parse fails in both cases.
    void Deliver(ForeignMessage&& message) {
        if (!handlers_.message(std::move(message))) {
            stopped_ = true;
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    static std::optional<MessageKind> KindOfType(std::int64_t type) {
        switch (type) {
            case 1: return MessageKind::kReceived;
            case 2: return MessageKind::kSent;
            case 3: return MessageKind::kDraft;
            case 4:  // outbox
            case 5:  // failed
            case 6:  // queued
                return MessageKind::kOutbox;
            default: return std::nullopt;
        }
    }

    // The text of an attribute as UTF-16, or a refusal naming it.
    std::optional<std::u16string> TextOf(std::uint64_t line, const char* field, std::string_view value) {
        std::optional<std::u16string> text = StrictUtf16(value);
        if (!text || text->find(kBrokenCharacter) != std::u16string::npos) {
            Refuse(line, std::string(field) + " is not valid text (a character reference names half a character)");
            return std::nullopt;
        }
        return text;
    }

    bool Times(std::uint64_t line, std::string_view date, std::string_view dateSent, ForeignMessage& message) {
        std::optional<std::int64_t> time = ParseInteger(date);
        if (!time || *time < 0) {
            Refuse(line, "date is not a number of milliseconds: \"" + std::string(date) + "\"");
            return false;
        }
        // An empty date_sent is allowed and gives 0; one that is present must be a number of at
        // least 0. The message is filled only after both times pass.
        std::optional<std::int64_t> sent = dateSent.empty() ? std::optional<std::int64_t>(0) : ParseInteger(dateSent);
        if (!sent || *sent < 0) {
            Refuse(line, "date_sent is not a number of milliseconds: \"" + std::string(dateSent) + "\"");
            return false;
        }
        message.time = *time;
        message.sentTime = *sent;
        return true;
    }

    bool ContactName(std::uint64_t line, std::string_view name, ForeignMessage& message) {
        if (name == "(Unknown)") return true;
        std::optional<std::u16string> text = TextOf(line, "contact_name", name);
        if (!text) return false;
        message.contactName = std::move(*text);
        return true;
    }

    void Sms(const Attributes& attrs) {
        std::uint64_t line = XML_GetCurrentLineNumber(parser_);
        ForeignMessage message;
        message.line = line;
        std::string_view typeText = attrs.Text("type");
        std::optional<std::int64_t> type = ParseInteger(typeText);
        std::optional<MessageKind> kind = type ? KindOfType(*type) : std::nullopt;
        if (!kind) {
            Refuse(line, "unknown type \"" + std::string(typeText) + "\" (1 to 6 are known)");
            return;
        }
        message.kind = *kind;
        if (!Times(line, attrs.Text("date"), attrs.Text("date_sent"), message)) return;
        std::optional<std::u16string> address = TextOf(line, "address", attrs.Text("address"));
        // Get is used rather than Text, so a body that is the word "null" stays as it is, while a
        // missing one becomes empty.
        const char* rawBody = attrs.Get("body");
        std::optional<std::u16string> body = TextOf(line, "body", rawBody != nullptr ? rawBody : "");
        if (!address || !body || !ContactName(line, attrs.Text("contact_name"), message)) return;
        if (!address->empty()) message.numbers.push_back(std::move(*address));
        message.text = std::move(*body);
        message.read = attrs.Text("read") == "1";
        Deliver(std::move(message));
    }

    void Mms(PendingMms& pending) {
        std::uint64_t line = pending.line;
        ForeignMessage message;
        message.line = line;
        message.multimedia = true;
        std::optional<std::int64_t> box = ParseInteger(pending.box);
        // KindOfType would also take 5 and 6, which an sms type may be but a msg_box may not, so
        // the range is narrowed before the lookup.
        std::optional<MessageKind> kind = box && *box >= 1 && *box <= 4 ? KindOfType(*box) : std::nullopt;
        if (!kind) {
            Refuse(line, "unknown msg_box \"" + pending.box + "\" (1 to 4 are known)");
            return;
        }
        message.kind = *kind;
        if (!Times(line, pending.date, pending.dateSent, message)) return;
        // A multimedia message's date_sent counts seconds, its date milliseconds.
        message.sentTime *= 1000;
        if (!ContactName(line, pending.contactName, message)) return;
        message.read = pending.read == "1";
        // The sender of a received message is its "from" address; the
        // recipients of the others are its "to", "cc" and "bcc" ones.
        for (const auto& [address, type] : pending.addrs) {
            bool from = type == 137;
            // Keeps an address when "this is the sender" and "the message was received" agree. In
            // a received message type 137 stays and 151 is skipped; in a sent one it is the other
            // way round.
            if (from != (message.kind == MessageKind::kReceived)) continue;
            std::optional<std::u16string> text = TextOf(line, "addr address", address);
            if (!text) return;
            if (!text->empty()) message.numbers.push_back(std::move(*text));
        }
        // Without any addr element the address attribute serves, with "~" between numbers:
        // "+361~+362" gives two, and empty pieces are skipped. It is not consulted when addr
        // elements exist but none was kept.
        if (pending.addrs.empty()) {
            std::string_view rest = pending.address;
            while (!rest.empty()) {
                std::size_t cut = rest.find('~');
                std::optional<std::u16string> text = TextOf(line, "address", rest.substr(0, cut));
                if (!text) return;
                if (!text->empty()) message.numbers.push_back(std::move(*text));
                rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
            }
        }
        if (message.numbers.size() > kMaxParts) {
            Refuse(line, "the message has " + std::to_string(message.numbers.size()) +
                             " recipients; a message holds at most 15");
            return;
        }
        if (pending.parts.size() > kMaxParts) {
            Refuse(line, "the message has " + std::to_string(pending.parts.size()) +
                             " parts; a message holds at most 15");
            return;
        }
        for (std::size_t i = 0; i < pending.parts.size(); ++i) {
            PendingPart& source = pending.parts[i];
            MessagePart part;
            part.contentType = source.contentType;
            std::optional<std::u16string> name = TextOf(line, "part name", source.name);
            if (!name) return;
            part.name = std::move(*name);
            // Data wins over text when a part has both, and a part with neither stays in the
            // message with empty data.
            if (source.hasData) {
                std::optional<std::vector<unsigned char>> data = DecodeBase64(source.data);
                if (!data) {
                    Refuse(line, "part " + std::to_string(i + 1) + ": its data is not base64");
                    return;
                }
                part.data = std::move(*data);
            } else if (source.hasText) {
                std::optional<std::u16string> text = TextOf(line, "part text", source.text);
                if (!text) return;
                // The stored bytes are the UTF-8 text as it came; the UTF-16 form checks it and,
                // for text/plain, feeds the message text. Parts "Hi" and "there" give two lines.
                part.data.assign(source.text.begin(), source.text.end());
                if (source.contentType == "text/plain") {
                    if (!message.text.empty()) message.text += u"\n";
                    message.text += *text;
                }
            }
            // Swapping with an empty string frees the base64 text at once, where clear() could
            // keep its memory, so the parts of a large message do not pile up in both forms.
            std::string().swap(source.data);
            message.parts.push_back(std::move(part));
        }
        Deliver(std::move(message));
    }

    XML_Parser parser_;
    const RecordHandlers& handlers_;
    int depth_ = 0;
    std::optional<PendingMms> mms_;
    bool failed_ = false;
    bool stopped_ = false;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Reader*>(data)->Start(name, attributes);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<Reader*>(data)->End(name); }
void XMLCALL OnEntity(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                      const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<Reader*>(data)->EntityDeclared(name);
}

struct ParserHolder {
    XML_Parser parser;
    ~ParserHolder() { XML_ParserFree(parser); }
};

}  // namespace

// Records reach the handlers while the file is still being read, so kMalformed, kUnreadable or
// kStopped can follow messages already delivered. The message and refused handlers are called
// without a test and must be set; progress may be left empty.
ReadOutcome ReadAndroidXml(std::FILE* file, const RecordHandlers& handlers) {
    ParserHolder holder{XML_ParserCreate("UTF-8")};
    if (holder.parser == nullptr) return ReadOutcome::kUnreadable;
    XML_Parser parser = holder.parser;
    Reader reader(parser, handlers);
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, &OnStart, &OnEnd);
    XML_SetEntityDeclHandler(parser, &OnEntity);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    SurrogateReferenceFilter filter;
    std::vector<char> chunk(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        if (got < chunk.size() && std::ferror(file)) return ReadOutcome::kUnreadable;
        // A short read means the end, once ferror is ruled out. A file of exactly 65536 bytes
        // fills the first read, so a second one gets 0 bytes and gives expat an empty final piece.
        bool last = got < chunk.size();
        total += got;
        std::string text = filter.Feed(std::string_view(chunk.data(), got), last);
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            // The order matters: a stop by the handler is no error, and a failure that Reader
            // found has been reported already, so only expat's own errors become a refusal here.
            if (reader.StoppedByHandler()) return ReadOutcome::kStopped;
            if (!reader.Failed()) {
                handlers.refused(Refusal{XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1,
                                         std::string("malformed XML: ") + XML_ErrorString(XML_GetErrorCode(parser))});
            }
            return ReadOutcome::kMalformed;
        }
        if (handlers.progress) handlers.progress(total);
        if (last) return ReadOutcome::kComplete;
    }
}

}  // namespace interchange
