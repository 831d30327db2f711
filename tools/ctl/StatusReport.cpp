/*
 * Takes one snapshot of the device and prints it, as text or as one JSON object. Status checks the
 * command line first, then gathers the installed state, the two program windows, the rule client,
 * the profile and the set-aside schedules, so both forms report the same values; just the two
 * desktop switches are read while printing. The device must exist before the call, since
 * ProgramsInstalled opens its registry.
 */
#include "tools/ctl/StatusReport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/EngineProtocol.h"
#include "foundation/Settings.h"
#include "platform/base/Clock.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/windows/Window.h"
#include "service/RuleClientService.h"
#include "tools/device/CommandLine.h"
#include "tools/device/DeviceCheck.h"
#include "tools/device/IsoTime.h"
#include "tools/device/ToolErrors.h"

namespace control {
namespace {

using platform::Json;

// A program's window, and the process that owns it.
struct Found {
    bool running = false;
    std::string title;
    // 0 means the owner is unknown; the text then leaves the pid out and the JSON has null.
    DWORD pid = 0;
};

// Finds by window class, and by title unless `title` is null, which matches whatever the title
// says. The engine is looked up by both; the bridge by class alone, because its title changes with
// the SMS stack. When no window matches, the defaults of Found mean not running.
Found FindProgram(const char16_t* className, const char16_t* title) {
    Found found;
    HWND window = FindWindowW(className, title);
    if (window == nullptr) return found;
    found.running = true;
    found.title = platform::ToUtf8(GetWindowTextW(window));
    GetWindowThreadProcessId(window, &found.pid);
    return found;
}

// Json() is null, so a script sees null both for a program that is not running and for a window
// whose owner is unknown.
Json PidJson(const Found& found) { return found.running && found.pid != 0 ? Json(found.pid) : Json(); }

// The last write time of the file stands for the moment it was set aside. The file clock may count
// from another epoch than 1970, so the time goes through to_sys before its milliseconds reach
// IsoTime. A time that cannot be read gives "", and the file is still listed.
std::string SetAsideAt(const std::filesystem::path& file) {
    std::error_code error;
    auto written = std::filesystem::last_write_time(file, error);
    if (error) return "";
    auto at = std::chrono::file_clock::to_sys(written);
    return devicetools::IsoTime(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

// The name of the profile at `position` in the profile list, read as it is:
// status writes nothing, where loading the list (xProfile) would make a
// missing one, perhaps while the engine makes it too. Nothing when there is
// no list yet (the first start makes it under the output directory).
std::optional<std::string> ProfileName(const std::u16string& outputDir, DWORD position) {
    if (outputDir.empty()) return std::nullopt;
    // A missing file needs no check of its own: getline fails at once and the result is nothing.
    std::ifstream file(platform::HostPath(outputDir + u"\\Settings\\Profiles.dat"), std::ios::binary);
    std::string name;
    // The position is the line number from 0: in "General\r\nMeeting\r\n" position 1 skips
    // "General" and returns "Meeting". Blank lines count too, and a position past the last line
    // gives nothing. Binary mode keeps the "\r", and a byte order mark would be part of the first
    // name, so both are cut off before the name is used.
    for (DWORD line = 0; std::getline(file, name); ++line) {
        if (line == 0 && name.starts_with("\xEF\xBB\xBF")) name.erase(0, 3);
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (line == position) return name;
    }
    return std::nullopt;
}

}  // namespace

int Status(const std::vector<std::string>& arguments) {
    devicetools::CommandLine line(arguments, {}, {"--json"});
    if (!line.Valid() || !line.Positional().empty()) {
        // A bad option is told before a stray word, since Positional() may be incomplete on an
        // invalid line.
        std::string why = !line.Valid() ? line.Error() : "unexpected " + line.Positional()[0];
        return devicetools::ReportError("quillctl", why + " (usage: quillctl status [--json])", 2);
    }
    const std::string device = platform::DeviceRootPath().string();
    const bool installed = devicetools::ProgramsInstalled();
    const std::u16string outputDir = OutputDir();
    const Found engine = FindProgram(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
    const bool registered = RuleClientRegistered();
    const Found bridge = FindProgram(devicetools::kSmsStackWindowClass, nullptr);
    DWORD position = CurrentProfile();
    std::optional<std::string> profileName = ProfileName(outputDir, position);
    const std::vector<std::filesystem::path> damaged = platform::ScheduleDatabase::SetAsideFiles();

    if (line.Has("--json")) {
        // Starts as an array so that no damaged files give [] and not null.
        Json damagedJson = Json::array();
        for (const std::filesystem::path& file : damaged) {
            damagedJson.push_back({{"file", file.string()}, {"set_aside_at", SetAsideAt(file)}});
        }
        Json report = {
            {"time", devicetools::IsoTime(platform::ClockMs())},
            {"device", {{"path", device}, {"installed", installed}, {"output_dir", platform::ToUtf8(outputDir)}}},
            {"engine", {{"running", engine.running}, {"pid", PidJson(engine)}}},
            {"rule_client", {{"registered", registered}}},
            {"in_service", engine.running && registered},
            {"profile", {{"position", position}, {"name", profileName ? Json(*profileName) : Json()}}},
            {"bridge",
             {{"running", bridge.running}, {"stack", bridge.running ? Json(bridge.title) : Json()},
              {"pid", PidJson(bridge)}}},
            {"desktop",
             {{platform::ToUtf8(DESKTOP_NOTIFICATIONS_VALUE), DesktopNotificationsOn()},
              {platform::ToUtf8(DESKTOP_SOUND_VALUE), DesktopSoundOn()}}},
            {"damaged_schedules", damagedJson},
        };
        std::printf("%s\n", platform::JsonLine(report).c_str());
        return 0;
    }
    std::printf("device %s (%s)\n", device.c_str(), installed ? "installed" : "not installed: run quillphone install");
    if (engine.running) {
        std::printf("engine running%s\n", engine.pid != 0 ? (", pid " + std::to_string(engine.pid)).c_str() : "");
    } else {
        std::puts("engine not running");
    }
    std::puts(registered ? "rule client registered" : "rule client not registered");
    std::puts(engine.running && registered ? "in service" : "out of service: run quillctl start");
    std::printf("profile %lu %s\n", static_cast<unsigned long>(position),
                profileName ? profileName->c_str() : "(no profile list yet)");
    if (bridge.running) {
        std::printf("bridge %s%s\n", bridge.title.c_str(),
                    bridge.pid != 0 ? (", pid " + std::to_string(bridge.pid)).c_str() : "");
    } else {
        std::puts("bridge none");
    }
    std::printf("%s %s\n", platform::ToUtf8(DESKTOP_NOTIFICATIONS_VALUE).c_str(), DesktopNotificationsOn() ? "on" : "off");
    std::printf("%s %s\n", platform::ToUtf8(DESKTOP_SOUND_VALUE).c_str(), DesktopSoundOn() ? "on" : "off");
    for (const std::filesystem::path& file : damaged) {
        std::printf("damaged schedule set aside: %s (its work is not done)\n", file.c_str());
    }
    return 0;
}

}  // namespace control
