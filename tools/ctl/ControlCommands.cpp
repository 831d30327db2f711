#include "tools/ctl/ControlCommands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "foundation/Settings.h"
#include "platform/base/Json.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/windows/Window.h"
#include "rules/xProfile.h"
#include "service/PrepareSettings.h"
#include "service/RuleClientService.h"
#include "tools/ctl/InterchangeCommands.h"
#include "tools/ctl/PendingListing.h"
#include "tools/ctl/RuleListing.h"
#include "tools/ctl/StatusReport.h"
#include "tools/device/CommandLine.h"
#include "tools/device/DeviceCheck.h"
#include "tools/device/ToolErrors.h"

namespace control {
namespace {

constexpr const char* kUsage =
    "usage: quillctl COMMAND\n"
    "  start                          prepare the settings and bring the system into service\n"
    "  stop                           take the system out of service (engine, rule client)\n"
    "  command WORD                   run an engine command (HIDE_ALL, BACKUP_ALL, CACHE_REFRESH, ...)\n"
    "  match --from ADDRESS --text T  print the rule rows the engine answers for a message\n"
    "  profile [N]                    list the profiles, or make profile N current\n"
    "  rules [--json]                 list the rules as the engine reads them; exit 1 if any can never act\n"
    "  desktop [notifications|sound on|off]\n"
    "                                 show or set whether bubbles and sounds reach the desktop\n"
    "  pending [--json]               list the replies waiting for their delay and the repeating tones\n"
    "  import FILE [--format android-xml|gammu|csv] [--json]\n"
    "                                 import messages from another program's file, each once\n"
    "  export FILE --format android-xml|csv [--folder PATH ...] [--json]\n"
    "                                 export the shown stores' messages, or those of the folders\n"
    "  status [--json]                the device, the engine, the rule client, the profile, a bridge\n"
    "Options take their value as the next word or after \"=\" (--text=--json); \"--\" ends the options.\n"
    "match, profile, desktop, rules, pending, status, import and export take --json: the result, and\n"
    "any error, as JSON on standard output. --help shows this. Exit codes: 0 done, 1 refused (no device, not installed, no\n"
    "engine, no answer), 2 a bad command line.\n";

constexpr const char* kProgram = "quillctl";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int UsageError(const std::string& message) { return devicetools::ReportError(kProgram, message, 2); }

int Refused(const std::string& message) { return devicetools::ReportError(kProgram, message, 1); }

void PrintLine(std::u16string_view text) { std::printf("%s\n", platform::ToUtf8(text).c_str()); }

void PrintJson(const platform::Json& value) { std::printf("%s\n", platform::JsonLine(value).c_str()); }

// The line of a command that takes no options but those given; a bad one
// is reported (exit 2) and nothing returned.
std::optional<devicetools::CommandLine> ReadLine(const Arguments& arguments, const std::vector<std::string>& values,
                                                 const std::vector<std::string>& flags, std::size_t mostWords,
                                                 const char* usage) {
    devicetools::CommandLine line(arguments, values, flags);
    if (!line.Valid()) {
        UsageError(line.Error() + " (usage: quillctl " + usage + ")");
        return std::nullopt;
    }
    if (line.Positional().size() > mostWords) {
        UsageError("unexpected " + line.Positional()[mostWords] + " (usage: quillctl " + usage + ")");
        return std::nullopt;
    }
    return line;
}

// Whether the engine runs or a request can start it (EnginePath names a
// program on the device); otherwise told at once, where the request would
// wait for a window that never comes.
bool EngineReachable() {
    if (FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr) return true;
    std::u16string path = EnginePath();
    std::error_code error;
    if (!path.empty() && std::filesystem::exists(platform::HostPath(path), error)) return true;
    Refused("the engine is not running: run quillctl start");
    return false;
}

// The command words, for the message that refuses another.
std::string CommandWords() {
    std::string words;
    for (const EngineCommandWord& command : ENGINE_COMMANDS) {
        words += (words.empty() ? "" : ", ") + platform::ToUtf8(command.word);
    }
    return words;
}

struct DesktopSwitch {
    const char* word;
    const char16_t* value;
    bool (*isOn)();
};
constexpr DesktopSwitch kDesktopSwitches[] = {
    {"notifications", DESKTOP_NOTIFICATIONS_VALUE, &DesktopNotificationsOn},
    {"sound", DESKTOP_SOUND_VALUE, &DesktopSoundOn},
};

void PrintSwitch(const DesktopSwitch& desktopSwitch, bool json) {
    if (json) {
        PrintJson({{platform::ToUtf8(desktopSwitch.value), desktopSwitch.isOn()}});
        return;
    }
    std::printf("%s %s\n", platform::ToUtf8(desktopSwitch.value).c_str(), desktopSwitch.isOn() ? "on" : "off");
}

using Runner = int (*)(const Arguments&);
// What a command needs before it runs.
enum class Needs {
    kDevice,        // status looks at any device, and says what it finds
    kInstallation,  // the programs installed
    kSettings,      // and the settings a first start makes: the rule and profile files under OutputDir
};
struct ControlCommand {
    const char* word;
    Runner run;
    Needs needs;
};

// Whether the device is ready for a command that needs `needs`; told at once
// otherwise.
bool Ready(Needs needs) {
    if (needs == Needs::kDevice) return devicetools::RequireDevice(kProgram);
    if (!devicetools::RequireInstalled(kProgram)) return false;
    // Without an output directory the files are looked for at the root of
    // the phone, where they never come, and each look waits out its retries.
    if (needs == Needs::kSettings && OutputDir().empty()) {
        Refused("the system was never started on this device, so it has no rules or profiles yet: run quillctl start");
        return false;
    }
    return true;
}

}  // namespace

int Start(const Arguments& arguments) {
    if (!ReadLine(arguments, {}, {}, 0, "start")) return 2;
    PrepareSettings();
    std::printf("in service: output directory %s\n", platform::ToUtf8(OutputDir()).c_str());
    return 0;
}

int Stop(const Arguments& arguments) {
    if (!ReadLine(arguments, {}, {}, 0, "stop")) return 2;
    HWND engine = FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE);
    bool registered = RuleClientRegistered();
    StopEngine();
    StopRuleClient();
    // The words of a full stop stay as scripts have always read them.
    std::string engineDone = engine == nullptr ? "no engine was running" : "engine stopped";
    std::string clientDone = registered ? "rule client unregistered" : "the rule client was not registered";
    std::printf("out of service: %s, %s\n", engineDone.c_str(), clientDone.c_str());
    return 0;
}

int Command(const Arguments& arguments) {
    std::optional<devicetools::CommandLine> line = ReadLine(arguments, {}, {}, 1, "command WORD");
    if (!line) return 2;
    if (line->Positional().empty()) return UsageError("command needs a WORD: " + CommandWords());
    std::u16string word = platform::FromUtf8(line->Positional()[0]);
    // The engine ignores a word it does not know, and its sender would wait
    // out the answer that never comes.
    const EngineCommandWord* command = FindEngineCommand(word);
    if (command == nullptr) {
        return UsageError("unknown engine command " + line->Positional()[0] + "; the commands are " + CommandWords());
    }
    if (!EngineReachable()) return 1;
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, word);
    // A control command answers nothing; waiting for it would only time out.
    if (!command->answers) return 0;
    PrintLine(GetMyReply(slot, word));
    return 0;
}

int Match(const Arguments& arguments) {
    std::optional<devicetools::CommandLine> line =
        ReadLine(arguments, {"--from", "--text"}, {"--json"}, 0, "match --from ADDRESS --text TEXT [--json]");
    if (!line) return 2;
    std::optional<std::string> from = line->Value("--from");
    std::optional<std::string> text = line->Value("--text");
    if (!from || !text) return UsageError("match needs --from ADDRESS and --text TEXT");
    if (!EngineReachable()) return 1;
    xRow request;
    request.AddString(platform::FromUtf8(*from));
    request.AddString(platform::FromUtf8(*text));
    std::u16string sent = RowConcat(request);
    DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, sent);
    std::u16string answer = GetMyReply(slot, sent);
    xRowList rows;
    ReadReplyRows(rows, answer);
    if (line->Has("--json")) {
        // Each rule row as the list of its texts, action first.
        platform::Json json = platform::Json::array();
        for (std::uint32_t i = 0; i < rows.Count(); ++i) {
            platform::Json texts = platform::Json::array();
            for (std::uint32_t field = 0; field < rows.Row(i).Count(); ++field) {
                texts.push_back(platform::ToUtf8(rows.Row(i).Item(field)));
            }
            json.push_back(texts);
        }
        PrintJson(json);
        return 0;
    }
    for (std::uint32_t i = 0; i < rows.Count(); ++i) PrintLine(RowConcat(rows.Row(i)));
    return 0;
}

int Profile(const Arguments& arguments) {
    std::optional<devicetools::CommandLine> line = ReadLine(arguments, {}, {"--json"}, 1, "profile [N] [--json]");
    if (!line) return 2;
    const std::vector<std::string>& words = line->Positional();
    bool json = line->Has("--json");
    xProfile profiles;
    if (words.empty()) {
        DWORD current = CurrentProfile();
        if (json) {
            platform::Json list = platform::Json::array();
            for (DWORD position = 0; position < profiles.Count(); ++position) {
                list.push_back({{"position", position},
                                {"name", platform::ToUtf8(profiles.Name(position))},
                                {"current", position == current}});
            }
            PrintJson(list);
            return 0;
        }
        for (DWORD position = 0; position < profiles.Count(); ++position) {
            std::printf("%c %lu %s\n", position == current ? '*' : ' ', static_cast<unsigned long>(position),
                        platform::ToUtf8(profiles.Name(position)).c_str());
        }
        return 0;
    }
    char* end = nullptr;
    unsigned long position = std::strtoul(words[0].c_str(), &end, 10);
    if (words[0].empty() || *end != '\0' || position >= profiles.Count()) {
        return Refused("no profile " + words[0] + " (there are " + std::to_string(profiles.Count()) +
                       ": quillctl profile lists them)");
    }
    SetRegistryNum(u"CurrentProfile", static_cast<DWORD>(position));
    // An engine that runs rebuilds its cache for the new profile; one that
    // does not reads the profile when it starts, so none is started for it.
    if (FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr) {
        SendMyMessage(ENGINE_MSG_COMMAND, ENGINE_CMD_CACHE_REFRESH);
    }
    if (json) {
        PrintJson({{"position", position}, {"name", platform::ToUtf8(profiles.Name(position))}, {"current", true}});
    } else {
        std::printf("current profile: %lu %s\n", position, platform::ToUtf8(profiles.Name(position)).c_str());
    }
    return 0;
}

int Desktop(const Arguments& arguments) {
    constexpr const char* kDesktopUsage = "desktop [notifications|sound on|off] [--json]";
    std::optional<devicetools::CommandLine> line = ReadLine(arguments, {}, {"--json"}, 2, kDesktopUsage);
    if (!line) return 2;
    const std::vector<std::string>& words = line->Positional();
    bool json = line->Has("--json");
    if (words.empty()) {
        if (json) {
            platform::Json switches = platform::Json::object();
            for (const DesktopSwitch& desktopSwitch : kDesktopSwitches) {
                switches[platform::ToUtf8(desktopSwitch.value)] = desktopSwitch.isOn();
            }
            PrintJson(switches);
            return 0;
        }
        for (const DesktopSwitch& desktopSwitch : kDesktopSwitches) PrintSwitch(desktopSwitch, false);
        return 0;
    }
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
        return UsageError(std::string("desktop needs a switch and on or off (usage: quillctl ") + kDesktopUsage + ")");
    }
    for (const DesktopSwitch& desktopSwitch : kDesktopSwitches) {
        if (words[0] != desktopSwitch.word) continue;
        SetRegistryNum(desktopSwitch.value, words[1] == "on" ? 1 : 0);
        PrintSwitch(desktopSwitch, json);
        return 0;
    }
    return UsageError("no desktop switch " + words[0] + " (notifications, sound)");
}

namespace {

constexpr ControlCommand kCommands[] = {
    {"start", &Start, Needs::kInstallation},     {"stop", &Stop, Needs::kInstallation},
    {"command", &Command, Needs::kInstallation}, {"match", &Match, Needs::kInstallation},
    {"profile", &Profile, Needs::kSettings},     {"rules", &Rules, Needs::kSettings},
    {"desktop", &Desktop, Needs::kInstallation}, {"pending", &Pending, Needs::kInstallation},
    {"status", &Status, Needs::kDevice},         {"import", &Import, Needs::kInstallation},
    {"export", &Export, Needs::kInstallation},
};

}  // namespace

int RunCommand(const Arguments& arguments) {
    devicetools::SetJsonErrorsFrom(arguments);
    if (arguments.empty()) return Usage();
    if (devicetools::AsksForHelp(arguments) || arguments[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The system's default report ends with exit code 0; a script must see
    // that the engine gave no answer.
    SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
        std::string message = platform::ToUtf8(place) + ": " + platform::ToUtf8(text);
        // An engine that cannot keep its schedule ends at its start, and all
        // a sender sees is that no answer came: say why.
        if (text.find(u"TimeOut!") != std::u16string_view::npos) {
            platform::ScheduleDatabase schedule;
            if (!schedule.Open()) {
                message += "\nquillctl: the engine cannot open its schedule (schedule.db on the device), so it "
                           "ends when it starts";
            }
        }
        devicetools::ReportError(kProgram, message, 1);
        std::fflush(stdout);
        std::_Exit(1);
    });
    const std::string& name = arguments[0];
    Arguments rest(arguments.begin() + 1, arguments.end());
    for (const ControlCommand& command : kCommands) {
        if (name != command.word) continue;
        // Checked before anything opens the device, which would make one
        // where a user mistyped its path, or wait out a file that is not there.
        if (!Ready(command.needs)) return 1;
        return command.run(rest);
    }
    std::string words;
    for (const ControlCommand& command : kCommands) words += std::string(words.empty() ? "" : ", ") + command.word;
    return UsageError("unknown command " + name + " (the commands: " + words + "; quillctl --help tells more)");
}

}  // namespace control
