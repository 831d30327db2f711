/*
 * Checks that a database file can be closed to other users without losing the record locks this
 * process holds on it, that a missing file is created with mode 0600, and that a symbolic link is
 * refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/device/Device.h"
#include "testsupport/TestDevice.h"

namespace {

using quilltest::DeviceTest;

// Whether another process sees a write lock on the whole of `file`.
bool OthersSeeALock(const std::filesystem::path& file) {
    // F_GETLK does not report the caller's own locks, so a child has to ask.
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(file.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        ::fcntl(fd, F_GETLK, &probe);
        ::_exit(probe.l_type == F_UNLCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

class OwnerOnlyFileTest : public DeviceTest {};

TEST_F(OwnerOnlyFileTest, AnExistingFileLosesOthersAccessAndKeepsTheLocksHeldOnIt) {
    std::filesystem::path file = device_.Root() / "held.db";
    std::ofstream(file) << "data";
    ::chmod(file.c_str(), 0644);
    // A database this process holds open, locked as SQLite locks it.
    int held = ::open(file.c_str(), O_RDWR);
    // The zeroed start and length cover the whole file, however far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_SETLK, &lock), 0);
    ASSERT_TRUE(OthersSeeALock(file));

    EXPECT_TRUE(platform::MakeOwnerOnlyFile(file));
    // Closing any descriptor of a file drops all of the process's F_SETLK locks on it, so opening
    // and closing it to change the mode would fail here.
    EXPECT_TRUE(OthersSeeALock(file)) << "the process's lock was dropped";
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ::close(held);
}

TEST_F(OwnerOnlyFileTest, AMissingFileIsMadeOwnerOnlyAndALinkIsRefused) {
    ::umask(0);
    std::filesystem::path file = device_.Root() / "new.db";
    EXPECT_TRUE(platform::MakeOwnerOnlyFile(file));
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ::umask(022);

    std::filesystem::path link = device_.Root() / "link.db";
    std::filesystem::create_symlink(file, link);
    // The target already has mode 0600, so the refusal is due to the link itself.
    EXPECT_FALSE(platform::MakeOwnerOnlyFile(link));
}

}  // namespace
