#include "tools/phone/PhoneCommands.h"

#include <algorithm>
#include <cstdio>

#include "platform/device/Device.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "tools/device/DeviceInstall.h"
#include "tools/phone/ContactsApp.h"
#include "tools/phone/FactorySetup.h"
#include "tools/phone/MessagingApp.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/OutboxSender.h"
#include "tools/phone/ShellReports.h"

namespace phone {
namespace {

bool HasFlag(const Arguments& arguments, const char* flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

int Usage() {
    std::fputs(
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
        "  notifier                             the phone's new-message bubbles (runs until closed)\n",
        stderr);
    return 2;
}

}  // namespace

int Install(const Arguments& arguments) {
    std::vector<std::u16string> installed = devicetools::InstallPrograms(devicetools::RunningProgramDir());
    if (!SetUpFactoryDevice(devicetools::RunningProgramDir())) return 1;
    bool json = HasFlag(arguments, "--json");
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
    if (arguments.empty()) return Usage();
    const std::string& command = arguments[0];
    Arguments rest(arguments.begin() + 1, arguments.end());
    if (command == "install") return Install(rest);
    if (command == "receive") return Receive(rest);
    if (command == "read") return Read(rest);
    if (command == "send") return Send(rest);
    if (command == "list") return List(rest);
    if (command == "show") return Show(rest);
    if (command == "delete") return Delete(rest);
    if (command == "contacts") return Contacts(rest);
    if (command == "notifications") return Notifications(rest);
    if (command == "sounds") return Sounds(rest);
    if (command == "sent") return Sent(rest);
    if (command == kSendOutboxCommand) return SendOutbox(rest);
    if (command == kNotifierCommand) return RunNotifier(rest);
    return Usage();
}

}  // namespace phone
