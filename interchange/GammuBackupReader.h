// Reads gammu's SMS backup file ("gammu backupsms", gammu-smsbackup(5)): INI
// sections whose names begin with "SMSBackup", one a physical SMS, with
// Number / NumberUnicode, TextNN (hex UCS-2; hex bytes for 8bit), Coding,
// PDU (Deliver, Submit, Status_Report), State (Read, UnRead, Sent, UnSent),
// DateTime / Sent ("YYYYMMDDTHHMMSS", local time), UDH.
//
// Parts of a multipart message are joined as gammu joins them: the parts
// whose user data header names the same concatenation reference (8- or
// 16-bit), the same number of parts and the same number are one message,
// their texts in the order of their sequence numbers, at the time of the
// first part. A message is handed on once all its parts are read; parts of
// a message still incomplete at the end of the file are handed on joined as
// far as they go.
//
// Kinds: Deliver is received (read when State is Read), Submit with State
// Sent is sent, other Submit messages are queued in the Outbox.
//
// Records refused (the rest goes on): an unknown PDU, a time that is not
// one, a Text that is not hex or not valid UCS-2 text, an 8bit (binary)
// message, which has no text.
#pragma once

#include <cstdio>

#include "interchange/ForeignMessage.h"
#include "interchange/ReadOutcome.h"

namespace interchange {

ReadOutcome ReadGammuBackup(std::FILE* file, const RecordHandlers& handlers);

}  // namespace interchange
