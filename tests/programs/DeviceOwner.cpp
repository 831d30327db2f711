// A test program in little: makes a device of its own, brings it into
// service (the engine runs, started by quillctl and so no child of this
// program) and waits to be ended, for the test of what a test program that
// dies leaves behind.
//
//   device_owner OUTPUT
//
// Writes the device root to OUTPUT once the engine runs, then waits.
#include <unistd.h>

#include <fstream>

#include "testsupport/DeviceProcesses.h"
#include "testsupport/TemporaryDevice.h"
#include "testsupport/TestDevice.h"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    quilltest::TemporaryDevice device("quillowner");
    std::filesystem::path programs = quilltest::TestProgramDir();
    if (quilltest::RunTool(programs / "quillphone", {"install"}, device.Root()).exitCode != 0) return 2;
    if (quilltest::RunTool(programs / "quillctl", {"start"}, device.Root()).exitCode != 0) return 3;
    std::ofstream(argv[1]) << device.Root().string();
    for (;;) ::pause();
}
