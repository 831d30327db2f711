// Nothing of a test's devices outlives the test program: every device a
// TemporaryDevice makes is told to a small watcher process (the program
// quill_device_reaper beside the test program), which waits for the test
// program to end, however it ends (SIGSEGV and SIGKILL included), and then
// kills every process whose environment names one of those devices
// ($QUILLMOOR_DEVICE) and removes what is left of the devices. Processes a
// device's programs start on their own (an engine started through
// EnginePath, detached) are found that way too, which a parent-death signal
// would not reach.
#pragma once

#include <filesystem>

namespace quilltest {

// Has `root` ended with this program: starts the watcher on the first call.
// The watcher is looked for beside the program and in bin/ beside the
// program's folder (where a benchmark finds the build's); without one this
// does nothing. Thread-safe.
void WatchDevice(const std::filesystem::path& root);

}  // namespace quilltest
