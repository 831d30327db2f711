// quillphone: the phone's own programs around Quillmoor, for people and scripts.
#include "tools/phone/PhoneCommands.h"

int main(int argc, char** argv) { return phone::RunCommand(phone::Arguments(argv + 1, argv + argc)); }
