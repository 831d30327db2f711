// quillctl: drives the Quillmoor engine from the command line.
#include "platform/base/ProgramVersion.h"
#include "tools/ctl/ControlCommands.h"

int main(int argc, char** argv) {
    if (AnswerVersion(argc, argv, "quillctl")) return 0;
    return control::RunCommand(control::Arguments(argv + 1, argv + argc));
}
