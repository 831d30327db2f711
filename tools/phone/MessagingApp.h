// The commands of the messaging application and the SMS transport:
// receive, read, send, list, show and delete. Each prints its result (JSON
// with --json) and returns the exit code: 0 done, 1 the store refused or the
// message was not found, 2 a bad command line.
#pragma once

#include <string>

#include "tools/phone/CommandLine.h"
#include "tools/phone/PhoneStore.h"

namespace phone {

// What became of a text message handed to SendTextMessage.
struct Submission {
    EntryId entryId;      // the message in the Outbox or Sent Items; empty: it could not be written
    bool sent = false;    // it left through the phone's own transport
    bool queued = false;  // it waits for the bridged SMS stack ...
    std::u16string via;   // ... that this names (its window's title)
};

// Writes a text message to `to` into the SMS store's Outbox and submits it,
// then sends it: where a real SMS stack is bridged it is left submitted for
// that program, otherwise the phone's transport sends what waits in the
// Outbox. Every program of the phone that sends (this command line, the
// messaging application) sends through here. Failures are on stderr.
Submission SendTextMessage(PhoneSession& session, const std::u16string& to, const std::u16string& text);

// receive --from ADDRESS --text TEXT
int Receive(const Arguments& arguments);
// read ENTRYID: sets the read flag alone, as the messaging application does.
int Read(const Arguments& arguments);
// send --to NUMBER --text TEXT: into the Outbox, submitted, sent; left
// submitted (queued) for the program that bridges a real SMS stack where
// one runs.
int Send(const Arguments& arguments);
// list [FOLDERPATH]: the messages of one folder, or of every folder; a
// folder that does not exist is refused (exit code 2) with the folders
// there are. With --json [{"entryid", "folder", "from", "text", "read",
// "time"}], "time" the delivery time in ISO 8601 (UTC), null when none.
int List(const Arguments& arguments);
// show ENTRYID: one message with all its properties, recipients and
// attachments (with --json list's fields, then "body", "properties",
// "recipients", "attachments").
int Show(const Arguments& arguments);
// delete ENTRYID
int Delete(const Arguments& arguments);

}  // namespace phone
