// "quillctl status [--json]": what the device is and what runs on it, for a
// user who wonders why an SMS was not handled. Reads only: nothing is
// started, and the engine is not asked (only its window is looked at).
//
// Plain text, one line each:
//   device /home/ann/.local/share/quillmoor/device (installed)
//   engine running, pid 4242          (or: engine not running)
//   rule client registered            (or: rule client not registered)
//   in service                        (or: out of service: run quillctl start)
//   profile 0 General
//   bridge quillmodem --smstools, pid 4250   (or: bridge none)
//   DesktopNotifications on
//   DesktopSound off
//   damaged schedule set aside: PATH (its work is not done)   (one a file)
//
// With --json one object: {"time", "device": {"path", "installed",
// "output_dir"}, "engine": {"running", "pid"}, "rule_client":
// {"registered"}, "in_service", "profile": {"position", "name"}, "bridge":
// {"running", "stack", "pid"}, "desktop": {"DesktopNotifications",
// "DesktopSound"}, "damaged_schedules": [{"file", "set_aside_at"}]}; pids are
// null when not running, "name" null when the system never started on the
// device, times ISO 8601 in UTC.
//
// Exit code 0; 1 when there is no device (said at once); 2 for wrong arguments.
#pragma once

#include <string>
#include <vector>

namespace control {

int Status(const std::vector<std::string>& arguments);

}  // namespace control
