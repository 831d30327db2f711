// Sends one command to the engine and keeps its answer, for the tests of
// many senders at once.
//
//   mailbox_sender TEXT OUTPUT
//
// Sends "ECHO TEXT" (ENGINE_MSG_COMMAND) and writes the answer to OUTPUT.
#include <fstream>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "platform/base/Utf.h"

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    std::u16string command = u"ECHO " + platform::FromUtf8(argv[1]);
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, command);
    std::u16string answer = GetMyReply(slot, command);
    std::ofstream output(argv[2]);
    output << platform::ToUtf8(answer);
    return output.good() ? 0 : 3;
}
