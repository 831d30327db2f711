// What the tools check before they touch a device, so that a mistake is
// told at once with what to do, and a read-only command never makes a
// device where a user mistyped its path (the platform makes the device root
// at its first use).
//
// Each check reports through ReportError (ToolErrors.h) with exit code 1
// and returns false when it fails.
#pragma once

#include <filesystem>
#include <string>

namespace devicetools {

// The device is there (platform::DeviceExists); otherwise
// "no device at PATH: run quillphone install". Makes nothing.
bool RequireDevice(const char* program);

// The device is there and the programs are installed on it (the
// installation key's InstallDir); otherwise the message of RequireDevice,
// or "Quillmoor is not installed on this device (run: quillphone install)".
bool RequireInstalled(const char* program);

// Whether the programs are installed on the device (InstallDir is written).
// Call only where the device exists: reading the registry opens it.
bool ProgramsInstalled();

// The window class of a running bridge to a real SMS stack (quillmodem): while
// one is open, the device's SMS leave through it. Its title names the stack
// ("quillmodem --modemmanager").
inline constexpr char16_t kSmsStackWindowClass[] = u"Quillmoor.SmsStack";

}  // namespace devicetools
