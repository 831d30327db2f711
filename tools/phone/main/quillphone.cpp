// quillphone: the phone's own programs around Quillmoor, for people and scripts.
#include "platform/base/ProgramVersion.h"
#include "tools/phone/PhoneCommands.h"

int main(int argc, char** argv) {
    if (AnswerVersion(argc, argv, "quillphone")) return 0;
    return phone::RunCommand(phone::Arguments(argv + 1, argv + argc));
}
