// The runtime directory and the device's databases against another local
// user: a runtime directory that user made first (or a link in its place) is
// refused, so nothing is made through it and no lock of theirs is waited for,
// and the device moves to a directory of its own beside it; the databases are readable by their owner alone, whatever the umask and the
// device root's mode. Needs root to make the other user; skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/messaging/MapiSession.h"
#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

using namespace std::chrono_literals;

// A local user made for the test and removed after it.
class OtherUser {
public:
    OtherUser() : name_("quilltest" + std::to_string(::getpid()) + "x" + std::to_string(made++)) {
        made_ = std::system(("useradd -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~OtherUser() {
        if (made_) (void)!std::system(("userdel -f " + name_ + " >/dev/null 2>&1").c_str());
    }
    bool Made() const { return made_; }
    const std::string& Name() const { return name_; }
    // Runs a shell command as the user; true when it succeeded.
    bool Run(const std::string& command) const {
        std::string quoted;
        for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return std::system(("setpriv --reuid=" + name_ + " --regid=users --clear-groups -- sh -c '" + quoted +
                            "' >/dev/null 2>&1")
                               .c_str()) == 0;
    }

private:
    static inline int made = 0;
    std::string name_;
    bool made_ = false;
};

class RuntimeDirTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second local user";
        if (!other_.Made()) GTEST_SKIP() << "useradd failed";
        runtime_ = platform::RuntimeDir();
        ASSERT_FALSE(runtime_.empty());
        std::filesystem::remove_all(runtime_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    // The runtime directory is refused at no cost: the device moves to a
    // private directory of its own beside it, where locks are taken at once
    // (not after a wait for the other user's lock) and windows are made.
    void ExpectMovedAside() {
        std::filesystem::path place = platform::RuntimeDir();
        ASSERT_FALSE(place.empty());
        EXPECT_NE(place, runtime_);
        EXPECT_EQ(place.parent_path(), runtime_.parent_path());
        EXPECT_EQ(platform::RuntimeDir(), place) << "the place stays the device's";
        EXPECT_EQ(platform::RuntimeDirPath(), place) << "and is where the other programs look";
        struct stat status;
        ASSERT_EQ(::lstat(place.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 077, 0u);
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(platform::NamedLock("mailbox").Held());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        HWND window = CreateWindowW(u"C", u"T", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_NE(window, nullptr) << "a window socket's path fits in " << place;
        EXPECT_NE(FindWindowW(u"C", u"T"), nullptr);
        DestroyWindow(window);
    }

    OtherUser other_;
    std::filesystem::path runtime_;
};

TEST_F(RuntimeDirTest, ADirectoryAnotherUserMadeFirstIsLeftForOneOfOurOwn) {
    // Made open to all, with a lock file that user holds.
    ASSERT_TRUE(other_.Run("mkdir -m 0777 " + runtime_.string() + " && touch " + runtime_.string() + "/lock-mailbox"));
    std::string lockFile = runtime_.string() + "/lock-mailbox";
    // One process that holds the lock, so that ending it frees the lock.
    quilltest::ChildProcess holder("/usr/bin/setpriv",
                                   {"--reuid=" + other_.Name(), "--regid=users", "--clear-groups", "--", "/bin/sh",
                                    "-c", "exec 9>>\"$0\" && flock 9 && exec sleep 30", lockFile});
    ASSERT_TRUE(quilltest::WaitUntil(
        [&] { return std::system(("flock -n " + lockFile + " true 2>/dev/null").c_str()) != 0; }));
    ExpectMovedAside();
    std::vector<std::string> theirs;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_)) theirs.push_back(entry.path().filename());
    EXPECT_EQ(theirs, std::vector<std::string>{"lock-mailbox"}) << "nothing of ours is made in their directory";
}

TEST_F(RuntimeDirTest, ALinkInItsPlaceIsLeftAndNothingIsMadeThroughIt) {
    std::filesystem::path target = device_.Root() / "target";
    std::filesystem::create_directory(target);
    ::chmod(target.c_str(), 0700);
    // The link is that user's, the directory it names looks like ours.
    ASSERT_TRUE(other_.Run("ln -s " + target.string() + " " + runtime_.string()));
    ExpectMovedAside();
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

TEST_F(RuntimeDirTest, OursWithAccessForOthersIsLeft) {
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    ::chmod(runtime_.c_str(), 0755);
    ExpectMovedAside();
}

// Opened to others while this program uses it: the next look refuses it.
TEST_F(RuntimeDirTest, OursOpenedToOthersWhileInUseIsLeft) {
    ASSERT_EQ(platform::RuntimeDir(), runtime_);
    ASSERT_TRUE(platform::NamedLock("mailbox").Held());
    ::chmod(runtime_.c_str(), 0755);
    ExpectMovedAside();
}

TEST_F(RuntimeDirTest, TheDatabasesAreTheOwnersAloneWhateverTheUmaskAndTheRootsMode) {
    ::chmod(device_.Root().c_str(), 0755);
    mode_t previous = ::umask(0);
    EXPECT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"\\Software\\Test", u"v", u"secret"), ERROR_SUCCESS);
    ComPtr<IMAPISession> session;
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, session.Put()), S_OK);
    ::umask(previous);
    for (const char* name : {"registry.db", "messages.db"}) {
        SCOPED_TRACE(name);
        std::filesystem::path file = device_.Root() / name;
        struct stat status;
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 077, 0u);
        EXPECT_FALSE(other_.Run("cat " + file.string() + " >/dev/null"));
    }
    if (session) session->Logoff(0, 0, 0);
}

}  // namespace
