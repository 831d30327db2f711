// The commands of quillctl, which drives the system for people who run it
// without the organizer and for scripts. Each prints its result on one line
// and returns the process exit code: 0 on success, 1 when it is refused
// (no device, not installed, no engine to reach) or the engine gives no
// answer, 2 for a bad command line.
//
//   quillctl start                       prepare the settings, start the engine
//   quillctl stop                        stop the engine, saying what it found
//   quillctl command WORD                run an engine text command ("HIDE_ALL")
//   quillctl match --from ADDR --text T [--json]
//                                        the rule rows the engine answers
//   quillctl profile [N] [--json]        list the profiles, or make N current
//   quillctl rules [--json]              the rules as the engine reads them,
//                                        flagged where they can never act
//   quillctl desktop [notifications|sound on|off] [--json]
//                                        show or set the desktop switches
//   quillctl pending [--json]            the replies and tones still to come
//   quillctl import FILE ... / export FILE ...
//                                        messages in and out of other programs'
//                                        files (InterchangeCommands.h)
//   quillctl status [--json]             what the device is and what runs on it
//
// Lines are read by the tools' parser (tools/device/CommandLine.h); --help
// prints the usage on standard output. Before a command touches the device
// it is checked to be there and installed (tools/device/DeviceCheck.h), so
// that a mistyped QUILLMOOR_DEVICE is told, never made; errors are written
// as JSON too under --json (tools/device/ToolErrors.h).
//
// Every request goes through the engine mailbox exactly as the organizer and
// the rule client send it, and starts the engine when its window is missing
// and EnginePath names its program; where nothing can start it, the request
// is refused at once ("the engine is not running: run quillctl start")
// rather than waiting for a window that never comes. A word the engine does
// not know is refused with the words it knows.
#pragma once

#include <string>
#include <vector>

namespace control {

using Arguments = std::vector<std::string>;

// "start": brings the system into service as the organizer's start does:
// the settings prepared (EnginePath among them) and the engine started.
int Start(const Arguments& arguments);

// "stop": takes the system out of service as the organizer's end does, and
// says what it found: "out of service: engine stopped, rule client
// unregistered", or "no engine was running" / "the rule client was not
// registered" in their places.
int Stop(const Arguments& arguments);

// "command WORD": sends WORD as ENGINE_MSG_COMMAND and, for the commands that
// answer, prints the answer.
int Command(const Arguments& arguments);

// "match --from ADDRESS --text TEXT": sends a match request and prints each
// rule row of the answer on a line of its own; with --json an array of the
// rows, each an array of its texts.
int Match(const Arguments& arguments);

// "profile [N]": lists the profiles with the current one marked, or makes
// profile N current and has a running engine rebuild its cache (an engine
// that does not run reads the profile at its start). With --json
// [{"position", "name", "current"}], or the one made current.
int Profile(const Arguments& arguments);

// "desktop": prints the switches of the desktop paths, one a line with its
// registry value's name ("DesktopNotifications on", "DesktopSound off");
// "desktop notifications|sound on|off" sets one and prints its line. With
// --json {"DesktopNotifications": true, "DesktopSound": false}, or the one
// set. Needs no engine; a change reaches running programs at their next bubble or sound.
int Desktop(const Arguments& arguments);

// Runs the command named by arguments[0]; refuses an unknown one with the
// commands there are.
// Installs the FatalError handler that reports the system's message and
// exits with code 1.
int RunCommand(const Arguments& arguments);

}  // namespace control
