// Messages as CSV for spreadsheets (RFC 4180: fields separated by commas,
// a field holding a comma, a quote or a line break quoted with '"', a quote
// inside doubled; records end with CRLF, LF alone is read too).
//
// The first record is the header, naming the columns:
//
//   kind,number,name,time,sent_time,read,text,folder
//
//   kind       received, sent, draft or outbox
//   number     the sender of a received message, the recipients of the
//              others; several joined by ";"
//   name       the contact's name, as the file that it came from had it
//   time       ISO 8601 ("2024-05-01T12:34:56Z", ".mmm" when there are
//              milliseconds; an offset "+02:00" is read too, no zone is UTC)
//   sent_time  when the sender submitted it, the same form; empty if unknown
//   read       1 or 0
//   text       the message's text
//   folder     the folder it was exported from (the import files a message
//              by its kind and does not read this column)
//
// The export writes these columns in this order. The import finds its
// columns by name in the header (kind, number, time and text must be there;
// others are ignored), so a spreadsheet may reorder them. Multimedia parts
// are not carried: CSV holds the text.
//
// Records refused (the rest goes on): a record with another number of
// fields than the header, an unknown kind, a time that is not ISO 8601, a
// field that is not valid UTF-8.
#pragma once

#include <cstdio>
#include <string>

#include "interchange/ForeignMessage.h"
#include "interchange/ReadOutcome.h"

namespace interchange {

inline constexpr char kCsvHeader[] = "kind,number,name,time,sent_time,read,text,folder";

ReadOutcome ReadCsvMessages(std::FILE* file, const RecordHandlers& handlers);

// A field as the CSV holds it: quoted when it must be.
std::string CsvField(std::string_view text);

}  // namespace interchange
