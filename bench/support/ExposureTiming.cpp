/*
 * Times a child program from just before its start until it writes to an inherited pipe. The
 * descriptor's number travels in an environment variable, set before the child starts and removed
 * once the wait is over.
 */
#include "bench/support/ExposureTiming.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/BenchDevice.h"
#include "testsupport/ChildProcess.h"

namespace quillbench {

double SecondsUntilExposed(const std::filesystem::path& program) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) EndWithFailure("pipe2", std::strerror(errno));
    // The write end must reach the child: only it loses its close-on-exec flag.
    int childEnd = ::fcntl(pipe[1], F_DUPFD, 10);
    ::setenv("QUILLMOOR_EXPOSED_FD", std::to_string(childEnd).c_str(), 1);
    auto started = std::chrono::steady_clock::now();
    double seconds = -1;
    {
        quilltest::ChildProcess child(program, {});
        ::close(childEnd);
        ::close(pipe[1]);
        pollfd waiting{pipe[0], POLLIN, 0};
        char line[16];
        // This process has closed its own copies of the write end, so a child that exits without
        // writing ends the wait early: read returns 0 and the result stays -1.
        if (::poll(&waiting, 1, 30000) == 1 && ::read(pipe[0], line, sizeof line) > 0) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
    }
    ::close(pipe[0]);
    ::unsetenv("QUILLMOOR_EXPOSED_FD");
    return seconds;
}

}  // namespace quillbench
