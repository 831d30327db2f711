// quillmodem: real SMS stacks (ModemManager, gammu-smsd, smstools) and the device.
#include "tools/modem/ModemProgram.h"

int main(int argc, char** argv) { return modem::RunModem(phone::Arguments(argv + 1, argv + argc)); }
