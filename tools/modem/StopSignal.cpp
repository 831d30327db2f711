#include "tools/modem/StopSignal.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/windows/Window.h"

namespace modem {

StopSignal::StopSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

StopSignal::~StopSignal() {
    if (fd_ >= 0) close(fd_);
}

bool StopSignal::Wait(std::chrono::milliseconds timeout, int fd, short events) {
    if (stopped_ || fd_ < 0) return stopped_;
    // A message for one of the program's windows (a submitted message told
    // to the bridge's window) ends the wait as well.
    pollfd fds[3] = {{fd_, POLLIN, 0}, {MessageLoopDescriptor(), POLLIN, 0}, {fd, events, 0}};
    int count = fd >= 0 ? 3 : 2;
    int waited = poll(fds, count, static_cast<int>(timeout.count()));
    if (waited > 0 && (fds[0].revents & POLLIN) != 0) {
        signalfd_siginfo info;
        if (read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stopped_ = true;
    }
    return stopped_;
}

}  // namespace modem
