// quillmodem: real SMS stacks (ModemManager, gammu-smsd, smstools) and the device.
#include "platform/base/ProgramVersion.h"
#include "tools/modem/ModemProgram.h"

int main(int argc, char** argv) {
    if (AnswerVersion(argc, argv, "quillmodem")) return 0;
    return modem::RunModem(devicetools::Arguments(argv + 1, argv + argc));
}
