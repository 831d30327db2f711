// The runtime directory and the device's databases against another local
// user: a runtime directory that user made first (or a link in its place) is
// refused, so nothing is made through it and no lock of theirs is waited for;
// the databases are readable by their owner alone, whatever the umask and the
// device root's mode. Needs root to make the other user; skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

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
    // The runtime directory is refused: no lock is taken (at once, not after
    // a wait for the other user's lock) and no window is made.
    void ExpectRefused() {
        EXPECT_TRUE(platform::RuntimeDir().empty());
        auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(platform::NamedLock("mailbox").Held());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
        EXPECT_EQ(CreateWindowW(u"C", u"T", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }), nullptr);
    }

    OtherUser other_;
    std::filesystem::path runtime_;
};

TEST_F(RuntimeDirTest, ADirectoryAnotherUserMadeFirstIsRefused) {
    // Made open to all, with a lock file that user holds.
    ASSERT_TRUE(other_.Run("mkdir -m 0777 " + runtime_.string() + " && touch " + runtime_.string() + "/lock-mailbox"));
    std::string lockFile = runtime_.string() + "/lock-mailbox";
    // One process that holds the lock, so that ending it frees the lock.
    quilltest::ChildProcess holder("/usr/bin/setpriv",
                                   {"--reuid=" + other_.Name(), "--regid=users", "--clear-groups", "--", "/bin/sh",
                                    "-c", "exec 9>>\"$0\" && flock 9 && exec sleep 30", lockFile});
    ASSERT_TRUE(quilltest::WaitUntil(
        [&] { return std::system(("flock -n " + lockFile + " true 2>/dev/null").c_str()) != 0; }));
    ExpectRefused();
}

TEST_F(RuntimeDirTest, ALinkInItsPlaceIsRefusedAndNothingIsMadeThroughIt) {
    std::filesystem::path target = device_.Root() / "target";
    std::filesystem::create_directory(target);
    ::chmod(target.c_str(), 0700);
    // The link is that user's, the directory it names looks like ours.
    ASSERT_TRUE(other_.Run("ln -s " + target.string() + " " + runtime_.string()));
    ExpectRefused();
    EXPECT_TRUE(std::filesystem::is_empty(target));
}

TEST_F(RuntimeDirTest, OursWithAccessForOthersIsRefused) {
    ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
    ::chmod(runtime_.c_str(), 0755);
    ExpectRefused();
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
