/*
 * Wakes the SMS sender named in the registry: a window that is found is notified, and only
 * otherwise is a program started. A per-thread count of open SubmissionsSentHere scopes mutes
 * both.
 */
#include "platform/messaging/SmsTransportWake.h"

#include <string>

#include "platform/base/Utf.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ProgramStart.h"
#include "platform/device/Registry.h"

namespace platform {
namespace {

// A count and not a flag, so that the end of an inner scope leaves the outer one in force.
thread_local int sentHere = 0;

}  // namespace

SubmissionsSentHere::SubmissionsSentHere() { ++sentHere; }
SubmissionsSentHere::~SubmissionsSentHere() { --sentHere; }

void TellSmsTransport() {
    if (sentHere > 0) return;
    std::u16string windowClass;
    if (ReadRegistryText(HKEY_LOCAL_MACHINE, kSmsTransportKey, u"SenderWindow", &windowClass) &&
        !windowClass.empty()) {
        if (HWND sender = FindWindowW(windowClass.c_str(), nullptr)) {
            SendNotifyMessageW(sender, kSmsSubmitted, 0, 0);
            return;
        }
    }
    std::u16string program;
    if (!ReadRegistryText(HKEY_LOCAL_MACHINE, kSmsTransportKey, u"Sender", &program) || program.empty()) return;
    std::u16string parameters;
    ReadRegistryText(HKEY_LOCAL_MACHINE, kSmsTransportKey, u"SenderParameters", &parameters);
    StartDetachedProgram(HostPath(program), SplitParameters(ToUtf8(parameters)));
}

}  // namespace platform
