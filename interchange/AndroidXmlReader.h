// Reads the XML of the Android SMS backup application: a root <smses> with
// <sms .../> elements (address, date in Java milliseconds, type 1-6, body,
// read, date_sent, contact_name, ...) and <mms> elements with
// <parts><part .../></parts> (ct, cl / name / fn, text or base64 data) and
// <addrs><addr .../></addrs> (address, type 137 from, 151 to, 130 cc,
// 129 bcc).
//
// The file is parsed with expat as a stream, a chunk at a time: each
// message is handed on when its element ends, so memory is bounded by the
// largest message, never by the file. Nothing outside the file is ever
// fetched, and a file that declares an entity (the way to "billion laughs"
// and to external entities) is refused at that declaration.
//
// The application writes a character outside the Basic Multilingual Plane
// (an emoji) as two character references to its surrogates
// ("&#55357;&#56832;"), which XML does not allow; they are read as the one
// character they mean. A surrogate reference without its other half makes
// its record refused as not valid text.
//
// Records refused (the rest goes on): an unknown type / msg_box, a date or
// date_sent that is not a number, a text that is not valid text, an MMS
// part whose data is not base64, a multimedia message with more parts or
// recipients than a message holds (15). Malformed XML ends the reading with
// its line and column.
#pragma once

#include <cstdio>

#include "interchange/ForeignMessage.h"
#include "interchange/ReadOutcome.h"

namespace interchange {

// Reads `file` from its current position to its end.
ReadOutcome ReadAndroidXml(std::FILE* file, const RecordHandlers& handlers);

// The character-reference rewriting described above, for a stream cut into
// chunks anywhere: Feed returns the text to parse so far, holding back an
// unfinished reference until the next chunk (or the last call, `last`).
class SurrogateReferenceFilter {
public:
    std::string Feed(std::string_view chunk, bool last);

private:
    std::string held_;
};

}  // namespace interchange
