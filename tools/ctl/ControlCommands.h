// The commands of quillctl, which drives the system for people who run it
// without the organizer and for scripts. Each prints its result on one line
// and returns the process exit code: 0 on success, non-zero with the
// system's message when the engine gives no answer.
//
//   quillctl start                       prepare the settings, start the engine
//   quillctl stop                        stop the engine
//   quillctl command WORD                run an engine text command ("HIDE_ALL")
//   quillctl match --from ADDR --text T  the rule rows the engine answers
//   quillctl profile [N]                 list the profiles, or make N current
//   quillctl rules [--json]              the rules as the engine reads them,
//                                        flagged where they can never act
//   quillctl desktop [notifications|sound on|off]
//                                        show or set the desktop switches
//   quillctl pending [--json]            the replies and tones still to come
//   quillctl import FILE ... / export FILE ...
//                                        messages in and out of other programs'
//                                        files (InterchangeCommands.h)
//
// Every request goes through the engine mailbox exactly as the organizer and
// the rule client send it, and starts the engine when its window is missing.
#pragma once

#include <string>
#include <vector>

namespace control {

using Arguments = std::vector<std::string>;

// "start": brings the system into service as the organizer's start does:
// the settings prepared (EnginePath among them) and the engine started.
int Start(const Arguments& arguments);

// "stop": takes the system out of service as the organizer's end does.
int Stop(const Arguments& arguments);

// "command WORD": sends WORD as ENGINE_MSG_COMMAND and, for the commands that
// answer, prints the answer.
int Command(const Arguments& arguments);

// "match --from ADDRESS --text TEXT": sends a match request and prints each
// rule row of the answer on a line of its own.
int Match(const Arguments& arguments);

// "profile [N]": lists the profiles with the current one marked, or makes
// profile N current and has the engine rebuild its cache.
int Profile(const Arguments& arguments);

// "desktop": prints the switches of the desktop paths, one a line with its
// registry value's name ("DesktopNotifications on", "DesktopSound off");
// "desktop notifications|sound on|off" sets one and prints its line. Needs no
// engine; a change reaches running programs at their next bubble or sound.
int Desktop(const Arguments& arguments);

// Runs the command named by arguments[0]; prints the usage for an unknown one.
// Installs the FatalError handler that reports the system's message and
// exits with code 1.
int RunCommand(const Arguments& arguments);

}  // namespace control
