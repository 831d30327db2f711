#include "platform/device/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

class NamedLockTest : public quilltest::DeviceTest {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(platform::RuntimeDir(), ignored);
    }

    // Reads the number in `file`, then writes it back increased by one: a
    // read-modify-write that loses counts unless it is done by one at a time.
    static void Increment(const std::filesystem::path& file) {
        long value = 0;
        std::ifstream(file) >> value;
        std::ofstream(file, std::ios::trunc) << value + 1;
    }
};

TEST_F(NamedLockTest, ExcludesOtherProcessesAndThreads) {
    std::filesystem::path counter = device_.Root() / "counter";
    std::ofstream(counter) << 0;
    // Taken once before the forks, so that the children inherit the file the
    // process keeps open for it.
    EXPECT_TRUE(platform::NamedLock("counter").Held());
    constexpr int kWorkers = 4;
    constexpr int kEach = 200;
    std::vector<pid_t> children;
    for (int i = 0; i < kWorkers; ++i) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool allHeld = true;
            for (int n = 0; n < kEach; ++n) {
                platform::NamedLock lock("counter");
                allHeld = allHeld && lock.Held();
                Increment(counter);
            }
            ::_exit(allHeld ? 0 : 1);
        }
        children.push_back(child);
    }
    for (int n = 0; n < kEach; ++n) {
        platform::NamedLock lock("counter");
        ASSERT_TRUE(lock.Held());
        Increment(counter);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    long value = 0;
    std::ifstream(counter) >> value;
    EXPECT_EQ(value, (kWorkers + 1) * kEach);
}

TEST_F(NamedLockTest, ADeadHolderReleasesTheLock) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        platform::NamedLock lock("held");
        char one = lock.Held() ? '1' : '0';
        (void)!::write(ready[1], &one, 1);
        for (;;) ::pause();
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, '1');
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    platform::NamedLock lock("held");
    EXPECT_TRUE(lock.Held());
}

// A wait that runs out is a failure, across programs and across threads.
TEST_F(NamedLockTest, AWaitThatRunsOutIsNotHeld) {
    using namespace std::chrono_literals;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        platform::NamedLock lock("busy");
        char one = lock.Held() ? '1' : '0';
        (void)!::write(ready[1], &one, 1);
        for (;;) ::pause();
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::NamedLock("busy", 200ms).Held());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    platform::NamedLock mine("busy", 1s);
    ASSERT_TRUE(mine.Held());
    bool heldByOtherThread = true;
    std::thread([&] { heldByOtherThread = platform::NamedLock("busy", 100ms).Held(); }).join();
    EXPECT_FALSE(heldByOtherThread);
}

TEST_F(NamedLockTest, FailsOnDemandAndOddNamesStayInTheRuntimeDirectory) {
    platform::FailCall("NamedLock");
    EXPECT_FALSE(platform::NamedLock("mailbox").Held());
    platform::NamedLock odd("../../escape me");
    EXPECT_TRUE(odd.Held());
    EXPECT_TRUE(std::filesystem::exists(platform::RuntimeDir() / "lock-______escape_me"));

    // By its name, only that lock fails, and the other locks taken
    // meanwhile do not use up the failure.
    platform::FailCall("NamedLock:stamps", 1);
    EXPECT_TRUE(platform::NamedLock("mailbox").Held());
    EXPECT_TRUE(platform::NamedLock("stamps").Held());
    EXPECT_TRUE(platform::NamedLock("mailbox").Held());
    EXPECT_FALSE(platform::NamedLock("stamps").Held());
    EXPECT_TRUE(platform::NamedLock("stamps").Held());
}

// Whether another holder could take the lock file `name` right now.
bool TakenByOthers(std::string_view name) {
    std::string path = (platform::RuntimeDir() / ("lock-" + std::string(name))).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

TEST_F(NamedLockTest, ALockFileRemovedWhileKeptOpenIsOpenedAnew) {
    EXPECT_TRUE(platform::NamedLock("removed").Held());
    std::filesystem::remove(platform::RuntimeDir() / "lock-removed");
    platform::NamedLock lock("removed");
    ASSERT_TRUE(lock.Held());
    EXPECT_TRUE(TakenByOthers("removed"));
}

TEST_F(NamedLockTest, AForkedChildsCopyLeavesTheParentsLockHeld) {
    std::optional<platform::NamedLock> lock;
    lock.emplace("shared");
    ASSERT_TRUE(lock->Held());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        lock.reset();
        ::_exit(TakenByOthers("shared") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(TakenByOthers("shared"));
    lock.reset();
    EXPECT_FALSE(TakenByOthers("shared"));
}

}  // namespace
