// What the desktop is told about the program whose phone services reach it:
// the name and icon shown with its notifications and sounds, and the registry
// values that switch each desktop path off.
//
// The phone's shell only records its bubbles and sounds on the device (the
// journals of ShellJournal.h). Where the program runs on a desktop, the
// platform also shows the bubbles through the session bus's notification
// service and plays the sounds through the desktop's sound service. Both are
// on unless the program's settings say otherwise: a REG_DWORD value 0 under
// HKEY_LOCAL_MACHINE `settingsKey` switches its path off; a missing value,
// or any other number, leaves it on (it then acts only where the desktop
// service is there).
//
// The program sets its identity once, before its first bubble or sound;
// without one the platform shows the program's file name, no icon, and reads
// no switches. Thread-safe.
#pragma once

#include <string>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

struct DesktopIdentity {
    std::string appName;              // shown with the notifications ("" = program file name)
    std::string iconSvg;              // the program's icon as an SVG document ("" = none)
    std::u16string settingsKey;       // HKEY_LOCAL_MACHINE key of the switches ("" = no switches)
    std::u16string notificationsValue;  // the switch of the notification bubbles
    std::u16string soundValue;          // the switch of the sounds
};

void SetDesktopIdentity(const DesktopIdentity& identity);
DesktopIdentity GetDesktopIdentity();

// The name to show: the identity's, else the running program's file name.
std::string DesktopAppName();

// An icon reference for the desktop: the identity's SVG written once to
// <device>/shell/<app name>.svg, as a file:// URI; "" without an icon or
// when the file cannot be written.
std::string DesktopIconUri();

// Whether the switches leave the bubbles and the sounds on (read afresh at
// every call, so a change reaches running programs at once).
bool DesktopNotificationsSwitchedOn();
bool DesktopSoundSwitchedOn();

}  // namespace platform

#pragma GCC visibility pop
