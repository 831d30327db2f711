/*
 * Checks named locks against competing threads, forked processes and lock files deleted underneath
 * them. A lock is a file called "lock-" plus its name in the runtime directory, and a numbered
 * member of a family is one byte of such a file. Where another process must hold a lock, a forked
 * child takes it, reports one character through a pipe and sleeps until it is killed. Two probe
 * functions open the file on a descriptor of their own, so they also notice locks held by this
 * very process.
 */
#include "platform/device/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

class NamedLockTest : public quilltest::DeviceTest {
protected:
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // teardown.
        std::filesystem::remove_all(platform::RuntimeDir(), ignored);
    }

    // Reads the number in `file`, then writes it back increased by one: a
    // read-modify-write that loses counts unless it is done by one at a time.
    static void Increment(const std::filesystem::path& file) {
        long value = 0;
        // The reading stream is a temporary and is closed before the next line truncates the file.
        // Two workers that both read 41 would both write 42, and one count would be gone.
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
        // A failed expectation in the child would be recorded in its own memory and lost, so it
        // reports through its exit status. Leaving by _exit also keeps it out of TearDown, which
        // would delete the runtime directory under the other workers.
        if (child == 0) {
            bool allHeld = true;
            for (int n = 0; n < kEach; ++n) {
                // Scoped to one round, so the lock is given up and fought for again 200 times.
                platform::NamedLock lock("counter");
                allHeld = allHeld && lock.Held();
                Increment(counter);
            }
            ::_exit(allHeld ? 0 : 1);
        }
        children.push_back(child);
    }
    // The parent competes as a fifth worker while the children run.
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
    // Five workers of 200 rounds make 1000; a smaller number means that two of them were inside
    // the lock at once.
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
        // A handled signal makes pause return, hence the loop. The lock's destructor is not
        // reached, so the process's death is what has to free it.
        for (;;) ::pause();
    }
    char got = 0;
    // Blocks until the child has tried the lock, so the kill cannot come before it holds it.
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
    // The holder sleeps until it is killed, so this wait has to run its full 200 ms and then give
    // up.
    EXPECT_FALSE(platform::NamedLock("busy", 200ms).Held());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    platform::NamedLock mine("busy", 1s);
    ASSERT_TRUE(mine.Held());
    // Starts as true so that a thread which failed to store its result would fail the test. The
    // join makes reading it afterwards free of a race.
    bool heldByOtherThread = true;
    std::thread([&] { heldByOtherThread = platform::NamedLock("busy", 100ms).Held(); }).join();
    EXPECT_FALSE(heldByOtherThread);
}

TEST_F(NamedLockTest, FailsOnDemandAndOddNamesStayInTheRuntimeDirectory) {
    platform::FailCall("NamedLock");
    EXPECT_FALSE(platform::NamedLock("mailbox").Held());
    // The injected failure was used up by the lock before, so this one is taken.
    platform::NamedLock odd("../../escape me");
    EXPECT_TRUE(odd.Held());
    // Each of the six characters of "../../" and the space become an underscore, which leaves no
    // path separator to climb out with.
    EXPECT_TRUE(std::filesystem::exists(platform::RuntimeDir() / "lock-______escape_me"));

    // By its name, only that lock fails, and the other locks taken
    // meanwhile do not use up the failure.
    platform::FailCall("NamedLock:stamps", 1);
    EXPECT_TRUE(platform::NamedLock("mailbox").Held());
    EXPECT_TRUE(platform::NamedLock("stamps").Held());
    EXPECT_TRUE(platform::NamedLock("mailbox").Held());
    // The 1 given to FailCall lets one call through: the first "stamps" lock is taken, the second
    // is refused and the third is taken again.
    EXPECT_FALSE(platform::NamedLock("stamps").Held());
    EXPECT_TRUE(platform::NamedLock("stamps").Held());
}

// Whether another holder could take the lock file `name` right now.
bool TakenByOthers(std::string_view name) {
    std::string path = (platform::RuntimeDir() / ("lock-" + std::string(name))).string();
    // A separate open gives a separate open file, and flock conflicts between open files even
    // within one process. A missing file is created here and so counts as free.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Does not wait. If the probe does get the lock, closing the descriptor gives it back; an
    // error other than EWOULDBLOCK counts as not taken.
    bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

TEST_F(NamedLockTest, ALockFileRemovedWhileKeptOpenIsOpenedAnew) {
    EXPECT_TRUE(platform::NamedLock("removed").Held());
    std::filesystem::remove(platform::RuntimeDir() / "lock-removed");
    platform::NamedLock lock("removed");
    ASSERT_TRUE(lock.Held());
    // The probe goes by path and so reaches the new file. A lock taken on the deleted file that
    // was still open would not show here.
    EXPECT_TRUE(TakenByOthers("removed"));
}

TEST_F(NamedLockTest, AForkedChildsCopyLeavesTheParentsLockHeld) {
    std::optional<platform::NamedLock> lock;
    lock.emplace("shared");
    ASSERT_TRUE(lock->Held());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // After a fork both processes share one open file and with it one flock. An explicit
        // unlock by the child's copy would free the parent's lock too, so destroying the copy must
        // not do that.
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

// Whether another open file of the family `name` could take member `member`
// right now.
bool MemberTakenByOthers(std::string_view name, unsigned member) {
    std::string path = (platform::RuntimeDir() / ("lock-" + std::string(name))).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    // Member n is the single byte at offset n; record locks may lie beyond the end of the file, so
    // it can stay empty.
    range.l_start = member;
    range.l_len = 1;
    // This kind of lock belongs to the open file and not to the process, so the probe conflicts
    // with members held by its own process as well. Ordinary F_SETLK would not.
    bool taken = ::fcntl(fd, F_OFD_SETLK, &range) != 0 && (errno == EAGAIN || errno == EACCES);
    ::close(fd);
    return taken;
}

// Sets bit n for member n, so members 1 and 2 give binary 110, which is 6. A member must be below
// 64, the width of the result.
std::uint64_t Members(std::initializer_list<unsigned> members) {
    std::uint64_t bits = 0;
    for (unsigned member : members) bits |= std::uint64_t{1} << member;
    return bits;
}

// Members exclude each other as locks of one name do, across processes and
// threads, and one look tells which are held: runs of one holder, holders
// side by side, this process's own, a forked child's copy, a dead holder's.
TEST_F(NamedLockTest, MembersOfAFamilyAreLocksOfTheirOwnThatOneLookTellsApart) {
    using namespace std::chrono_literals;
    std::optional<platform::NamedLock> one;
    one.emplace("slots", 1u, 0ms);
    platform::NamedLock two("slots", 2u, 0ms);
    ASSERT_TRUE(one->Held());
    ASSERT_TRUE(two.Held());
    EXPECT_EQ(platform::NamedLock::HeldMembers("slots", 10), Members({1, 2}));
    // The number is a count of members to look at, so 2 covers members 0 and 1 and leaves out the
    // held member 2.
    EXPECT_EQ(platform::NamedLock::HeldMembers("slots", 2), Members({1}));
    EXPECT_TRUE(platform::NamedLock("slots").Held()) << "the family's name is a lock apart";
    EXPECT_FALSE(platform::NamedLock("slots", 64u, 0ms).Held()) << "no member beyond the family";
    // Both start as the opposite of what is expected, so a thread that stored nothing would be
    // noticed.
    bool otherThread[2] = {true, false};
    std::thread([&] {
        otherThread[0] = platform::NamedLock("slots", 1u, 0ms).Held();
        otherThread[1] = platform::NamedLock("slots", 3u, 0ms).Held();
    }).join();
    EXPECT_FALSE(otherThread[0]);
    EXPECT_TRUE(otherThread[1]);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The child's copy of member 1 is the parent's hold: dropping it
        // leaves the member held.
        one.reset();
        bool fine = platform::NamedLock::HeldMembers("slots", 10) == Members({1, 2}) &&
                    !platform::NamedLock("slots", 1u, 0ms).Held();
        // Keeps the four locks alive until the child is killed; a lock local to the loop would be
        // released at the end of each round.
        std::vector<std::unique_ptr<platform::NamedLock>> mine;
        for (unsigned member : {3u, 4u, 7u, 9u}) {
            mine.push_back(std::make_unique<platform::NamedLock>("slots", member, 0ms));
            fine = fine && mine.back()->Held();
        }
        char answer = fine ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        for (;;) ::pause();
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(got, '1');
    // The run 1 to 4 belongs to two processes, 1 and 2 to the parent and 3 and 4 to the child,
    // while 7 and 9 stand alone. The look has to join all of them.
    EXPECT_EQ(platform::NamedLock::HeldMembers("slots", 10), Members({1, 2, 3, 4, 7, 9}));
    EXPECT_EQ(platform::NamedLock::HeldMembers("slots", 8), Members({1, 2, 3, 4, 7}));
    EXPECT_FALSE(platform::NamedLock("slots", 7u, 100ms).Held());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(platform::NamedLock::HeldMembers("slots", 10), Members({1, 2}));
    EXPECT_TRUE(platform::NamedLock("slots", 7u, 0ms).Held());
    one.reset();
    // Members are released one by one: giving up byte 1 leaves byte 2 of the same file locked.
    EXPECT_FALSE(MemberTakenByOthers("slots", 1));
    EXPECT_TRUE(MemberTakenByOthers("slots", 2));
}

TEST_F(NamedLockTest, AFamilyFileRemovedWhileHeldIsOpenedAnewAndFailuresCountAsHeld) {
    using namespace std::chrono_literals;
    std::optional<platform::NamedLock> kept;
    kept.emplace("removed-family", 0u, 0ms);
    ASSERT_TRUE(kept->Held());
    std::filesystem::remove(platform::RuntimeDir() / "lock-removed-family");
    // The removed file's holders exclude nobody who opens the name anew.
    EXPECT_EQ(platform::NamedLock::HeldMembers("removed-family", 4), 0u);
    platform::NamedLock fresh("removed-family", 1u, 0ms);
    ASSERT_TRUE(fresh.Held());
    EXPECT_TRUE(MemberTakenByOthers("removed-family", 1));
    // Drops the hold on the deleted file while the new one is in use; member 0 of the new file can
    // then be taken.
    kept.reset();
    EXPECT_TRUE(platform::NamedLock("removed-family", 0u, 0ms).Held());

    platform::FailCall("NamedLock:removed-family");
    EXPECT_FALSE(platform::NamedLock("removed-family", 2u, 0ms).Held());
    platform::FailCall("NamedLock::HeldMembers");
    // A look that fails reports all the members asked about, here bits 0 to 3, so a held member is
    // not mistaken for a free one. The next look works and finds just member 1, held by `fresh`.
    EXPECT_EQ(platform::NamedLock::HeldMembers("removed-family", 4), Members({0, 1, 2, 3}));
    EXPECT_EQ(platform::NamedLock::HeldMembers("removed-family", 4), Members({1}));
}

}  // namespace
