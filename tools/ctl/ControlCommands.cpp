#include "tools/ctl/ControlCommands.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "foundation/EngineProtocol.h"
#include "foundation/FatalError.h"
#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "foundation/Settings.h"
#include "platform/base/Utf.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/windows/Window.h"
#include "rules/xProfile.h"
#include "service/PrepareSettings.h"
#include "service/RuleClientService.h"
#include "tools/ctl/InterchangeCommands.h"
#include "tools/ctl/PendingListing.h"
#include "tools/ctl/RuleListing.h"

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
    "                                 export the shown stores' messages, or those of the folders\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void PrintLine(std::u16string_view text) { std::printf("%s\n", platform::ToUtf8(text).c_str()); }

bool IsInstalled() {
    if (!GetInstallDir().empty()) return true;
    std::fputs("quillctl: Quillmoor is not installed on this device (run: quillphone install)\n", stderr);
    return false;
}

// The value after `name` in the arguments, if given.
std::optional<std::string> Option(const Arguments& arguments, std::string_view name) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name) return arguments[i + 1];
    }
    return std::nullopt;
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

void PrintSwitch(const DesktopSwitch& desktopSwitch) {
    std::printf("%s %s\n", platform::ToUtf8(desktopSwitch.value).c_str(), desktopSwitch.isOn() ? "on" : "off");
}

}  // namespace

int Start(const Arguments& /*arguments*/) {
    if (!IsInstalled()) return 1;
    PrepareSettings();
    std::printf("in service: output directory %s\n", platform::ToUtf8(OutputDir()).c_str());
    return 0;
}

int Stop(const Arguments& /*arguments*/) {
    StopEngine();
    StopRuleClient();
    std::puts("out of service: engine stopped, rule client unregistered");
    return 0;
}

int Command(const Arguments& arguments) {
    if (arguments.size() != 1) return Usage();
    std::u16string word = platform::FromUtf8(arguments[0]);
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, word);
    // A control command answers nothing; waiting for it would only time out.
    const EngineCommandWord* command = FindEngineCommand(word);
    if (command != nullptr && !command->answers) return 0;
    // Any other word is waited for, so that a word the engine does not know
    // reports the sender's time-out as the organizer would see it.
    PrintLine(GetMyReply(slot, word));
    return 0;
}

int Match(const Arguments& arguments) {
    std::optional<std::string> from = Option(arguments, "--from");
    std::optional<std::string> text = Option(arguments, "--text");
    if (!from || !text) return Usage();
    xRow request;
    request.AddString(platform::FromUtf8(*from));
    request.AddString(platform::FromUtf8(*text));
    std::u16string sent = RowConcat(request);
    DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, sent);
    std::u16string answer = GetMyReply(slot, sent);
    xRowList rows;
    ReadReplyRows(rows, answer);
    for (std::uint32_t i = 0; i < rows.Count(); ++i) PrintLine(RowConcat(rows.Row(i)));
    return 0;
}

int Profile(const Arguments& arguments) {
    if (arguments.size() > 1) return Usage();
    xProfile profiles;
    if (arguments.empty()) {
        DWORD current = CurrentProfile();
        for (DWORD position = 0; position < profiles.Count(); ++position) {
            std::printf("%c %lu %s\n", position == current ? '*' : ' ', static_cast<unsigned long>(position),
                        platform::ToUtf8(profiles.Name(position)).c_str());
        }
        return 0;
    }
    char* end = nullptr;
    unsigned long position = std::strtoul(arguments[0].c_str(), &end, 10);
    if (arguments[0].empty() || *end != '\0' || position >= profiles.Count()) {
        std::fprintf(stderr, "quillctl: no profile %s (there are %lu)\n", arguments[0].c_str(),
                     static_cast<unsigned long>(profiles.Count()));
        return 1;
    }
    SetRegistryNum(u"CurrentProfile", static_cast<DWORD>(position));
    SendMyMessage(ENGINE_MSG_COMMAND, ENGINE_CMD_CACHE_REFRESH);
    std::printf("current profile: %lu %s\n", position, platform::ToUtf8(profiles.Name(position)).c_str());
    return 0;
}

int Desktop(const Arguments& arguments) {
    if (arguments.empty()) {
        for (const DesktopSwitch& desktopSwitch : kDesktopSwitches) PrintSwitch(desktopSwitch);
        return 0;
    }
    if (arguments.size() != 2 || (arguments[1] != "on" && arguments[1] != "off")) return Usage();
    for (const DesktopSwitch& desktopSwitch : kDesktopSwitches) {
        if (arguments[0] != desktopSwitch.word) continue;
        SetRegistryNum(desktopSwitch.value, arguments[1] == "on" ? 1 : 0);
        PrintSwitch(desktopSwitch);
        return 0;
    }
    return Usage();
}

int RunCommand(const Arguments& arguments) {
    if (arguments.empty()) return Usage();
    // The system's default report ends with exit code 0; a script must see
    // that the engine gave no answer.
    SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
        std::fprintf(stderr, "quillctl: %s: %s\n", platform::ToUtf8(place).c_str(), platform::ToUtf8(text).c_str());
        // An engine that cannot keep its schedule ends at its start, and all
        // a sender sees is that no answer came: say why.
        if (text.find(u"TimeOut!") != std::u16string_view::npos) {
            platform::ScheduleDatabase schedule;
            if (!schedule.Open()) {
                std::fputs("quillctl: the engine cannot open its schedule (schedule.db on the device), so it ends "
                           "when it starts\n",
                           stderr);
            }
        }
        std::fflush(stdout);
        std::_Exit(1);
    });
    const std::string& name = arguments[0];
    Arguments rest(arguments.begin() + 1, arguments.end());
    if (name == "start") return Start(rest);
    if (name == "stop") return Stop(rest);
    if (name == "command") return Command(rest);
    if (name == "match") return Match(rest);
    if (name == "profile") return Profile(rest);
    if (name == "rules") return Rules(rest);
    if (name == "desktop") return Desktop(rest);
    if (name == "pending") return Pending(rest);
    if (name == "import") return Import(rest);
    if (name == "export") return Export(rest);
    return Usage();
}

}  // namespace control
