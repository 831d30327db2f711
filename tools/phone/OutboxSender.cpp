#include "tools/phone/OutboxSender.h"

#include "platform/base/Utf.h"
#include "platform/device/Registry.h"
#include "platform/messaging/SmsTransportWake.h"
#include "platform/windows/Window.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/SmsTransport.h"

namespace phone {
namespace {

// A bridge that runs carries the device's SMS: it is told, and sends them.
bool ToldBridge() {
    HWND bridge = FindWindowW(kSmsStackWindowClass, nullptr);
    return bridge != nullptr && SendNotifyMessageW(bridge, platform::kSmsSubmitted, 0, 0) != FALSE;
}

}  // namespace

bool RegisterPhoneProgram(const std::u16string& programPath) {
    const std::u16string parameters = platform::FromUtf8(kSendOutboxCommand);
    return platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, u"SenderWindow",
                                       kSmsStackWindowClass) == ERROR_SUCCESS &&
           platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, u"Sender", programPath) ==
               ERROR_SUCCESS &&
           platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, kNotifierValue,
                                       programPath) == ERROR_SUCCESS &&
           platform::WriteRegistryText(HKEY_LOCAL_MACHINE, platform::kSmsTransportKey, u"SenderParameters",
                                       parameters) == ERROR_SUCCESS;
}

int SendOutbox(const Arguments& arguments) {
    CommandLine line(arguments, {});
    if (!line.Valid()) return UsageError(line.Error());
    if (!line.Positional().empty()) return UsageError("usage: quillphone send-outbox");
    if (ToldBridge()) return 0;
    PhoneSession session;
    if (!session.Valid()) return 1;
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return 1;
    // A message submitted during a pass started a sender of its own, which
    // may have found it claimed by this one: the passes go on while they
    // send, so nothing submitted is left behind when the last one ends.
    while (SendSubmittedMessages(session, store.Get()) > 0) {
        if (ToldBridge()) break;
    }
    return 0;
}

}  // namespace phone
