/*
 * Turns the command line of quillphone into a call of one command function and hands back its exit
 * code. RunCommand settles how errors are reported, answers a request for help, then looks the
 * first word up in a table and passes the remaining words to the function found there. Install,
 * the one command implemented here, puts the programs onto the device before the factory set-up
 * runs, and reports only when both are done.
 */
#include "tools/phone/PhoneCommands.h"

#include <algorithm>
#include <cstdio>

#include "platform/device/Device.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "tools/device/DeviceCheck.h"
#include "tools/device/DeviceInstall.h"
#include "tools/device/ToolErrors.h"
#include "tools/phone/ContactsApp.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/MessagingApp.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/OutboxSender.h"
#include "tools/phone/ProgramName.h"
#include "tools/phone/ShellReports.h"

namespace phone {
namespace {

// Written by hand, not built from kCommands: a command added to the table needs its line here too.
constexpr const char* kUsage =
        "usage: quillphone COMMAND [--json]\n"
        "  install                              put the built programs onto the device\n"
        "  receive --from ADDRESS --text TEXT   an incoming SMS through the SMS transport\n"
        "  read ENTRYID                         mark a message read\n"
        "  send --to NUMBER --text TEXT         send an SMS through the Outbox\n"
        "  list [FOLDERPATH]                    the messages of a folder, or of all folders\n"
        "  show ENTRYID                         one message with all its properties\n"
        "  delete ENTRYID                       delete a message\n"
        "  contacts add|list|remove|import      the contacts application\n"
        "  notifications | sounds | sent        what the phone showed, played and sent\n"
        "  notifications press ID BUTTON        press a button of a notification bubble\n"
        "  send-outbox                          the SMS transport's sender: send what waits in the Outbox\n"
        "  notifier                             the phone's new-message bubbles (runs until closed)\n"
        "Options take their value as the next word or after \"=\" (--text=--json); \"--\" ends the options.\n"
        "--json writes the result, and any error, as JSON on standard output. --help shows this.\n"
        "The device is $QUILLMOOR_DEVICE (by default ~/.local/share/quillmoor/device); every command\n"
        "but install needs one there. Exit codes: 0 done, 1 refused by the device (no device, no such\n"
        "message), 2 a bad command line or a folder that does not exist.\n";

// For a call without any command: the text goes to standard error with exit code 2, whereas help
// that was asked for goes to standard output with 0.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

using Runner = int (*)(const Arguments&);
struct PhoneCommand {
    const char* word;
    Runner run;
};
// The last two words are the constants shared with the code that starts these commands;
// RegisterPhoneProgram writes kSendOutboxCommand into the registry, so the word stored there and
// the word looked up here stay the same.
constexpr PhoneCommand kCommands[] = {
    {"install", &Install}, {"receive", &Receive}, {"read", &Read},
    {"send", &Send},       {"list", &List},       {"show", &Show},
    {"delete", &Delete},   {"contacts", &Contacts}, {"notifications", &Notifications},
    {"sounds", &Sounds},   {"sent", &Sent},         {kSendOutboxCommand, &SendOutbox},
    {kNotifierCommand, &RunNotifier},
};

}  // namespace

int Install(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (!line.Positional().empty()) return UsageError("install takes no arguments but --json");
    std::vector<std::u16string> installed = devicetools::InstallPrograms(devicetools::RunningProgramDir());
    // A failed set-up ends with 1 and no report, although InstallPrograms has already run by then.
    if (!SetUpFactoryDevice(devicetools::RunningProgramDir())) return 1;
    bool json = line.Json();
    std::string device = platform::DeviceRoot().string();
    if (json) {
        platform::Json names = platform::Json::array();
        for (const std::u16string& name : installed) names.push_back(platform::ToUtf8(name));
        platform::Json report = {{"device", device}, {"installed", names}};
        std::printf("%s\n", platform::JsonLine(report).c_str());
    } else {
        std::printf("installed on %s:", device.c_str());
        for (const auto& name : installed) std::printf(" %s", platform::ToUtf8(name).c_str());
        std::printf("\n");
    }
    return 0;
}

int RunCommand(const Arguments& arguments) {
    // Comes before the first thing that can fail, so that even an unknown command is reported in
    // the form --json asks for.
    devicetools::SetJsonErrorsFrom(arguments);
    if (arguments.empty()) return Usage();
    // Answered before the lookup and the device check, so help works where there is no device yet.
    if (devicetools::AsksForHelp(arguments) || arguments[0] == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // The command has to be the first word: "--json list" is refused as the unknown command
    // --json.
    const std::string& command = arguments[0];
    // The command's own word is dropped: "read 0A1B" calls Read with "0A1B" alone, and Install can
    // refuse every positional word.
    Arguments rest(arguments.begin() + 1, arguments.end());
    for (const PhoneCommand& known : kCommands) {
        if (command != known.word) continue;
        // Only install makes a device; every other command finds one, so
        // that a mistyped QUILLMOOR_DEVICE is told rather than made.
        if (known.run != &Install && !devicetools::RequireDevice(ProgramName())) return 1;
        return known.run(rest);
    }
    std::string words;
    // Lists the words from the table itself, as "install, receive, read" and so on, so the message
    // cannot miss a command.
    for (const PhoneCommand& known : kCommands) words += std::string(words.empty() ? "" : ", ") + known.word;
    return UsageError("unknown command " + command + " (the commands: " + words + "; quillphone --help tells more)");
}

}  // namespace phone
