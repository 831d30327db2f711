// quillctl: drives the Quillmoor engine from the command line.
#include "tools/ctl/ControlCommands.h"

int main(int argc, char** argv) { return control::RunCommand(control::Arguments(argv + 1, argv + argc)); }
