// A lock between the programs of the device, named by a text: while a
// ReentrantLockOrFatal of a name lives, no other program holds one of the same name.
//
// The backup archive and the export tree are shared by the engine, the rule
// client and the organizer program; each takes the lock of its directory
// around the few reads and writes that must not interleave with another
// program's (appending a record, rewriting a list file), never around a whole
// run, so no program waits longer than another's own reading and writing.
//
// Names compare without regard to letter case ("SMSBackup" and "smsBackup"
// are one lock, as they are one directory). Within one program the lock is
// re-entrant: a thread that holds it may take it again. Threads of one
// program exclude each other as programs do.
//
// Built on platform::NamedLock, which it makes re-entrant. A lock that cannot
// be taken, or is not free within platform::NamedLock::kPatience, ends the
// program with "NamedLock failed." at the place given.
#pragma once

#include <string>
#include <string_view>

class ReentrantLockOrFatal {
public:
    ReentrantLockOrFatal(std::u16string_view name, std::u16string_view place);
    ~ReentrantLockOrFatal();
    ReentrantLockOrFatal(const ReentrantLockOrFatal&) = delete;
    ReentrantLockOrFatal& operator=(const ReentrantLockOrFatal&) = delete;

private:
    std::string key_;
};
