/*
 * Checks what a read scope and a transaction promise: reads within a scope agree with each other,
 * and writes within a transaction appear together at Commit or not at all. The view from outside
 * comes from child processes that read or write a value when asked through a pipe. Each question
 * waits for its answer, so the steps of the two processes run in a fixed order. The last tests
 * cover injected failures and reads that find a value without opening its key first.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/base/FailureInjection.h"
#include "platform/device/Registry.h"
#include "testsupport/TestDevice.h"

namespace {

class RegistryTransactionTest : public quilltest::DeviceTest {
protected:
    static bool Exists(std::u16string_view key, std::u16string_view name) {
        std::u16string text;
        return platform::ReadRegistryText(HKEY_LOCAL_MACHINE, key, name, &text);
    }

};

// Another process that acts on the registry on request. It is started before
// any transaction holds the registry; each request is the name of a value of
// "Software\New" (one character), and the answer is whether `act` succeeded
// for it there.
class RegistryPeer {
public:
    // Takes a plain function pointer, which the lambdas of the derived classes convert to because
    // they capture nothing.
    explicit RegistryPeer(bool (*act)(const std::u16string& name)) {
        if (::pipe(ask_) != 0 || ::pipe(answer_) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ask_[1]);
            ::close(answer_[0]);
            char name;
            // Ends when the last write end of the question pipe is closed and read returns 0. This
            // is why the child first closes its own copy of that end.
            while (::read(ask_[0], &name, 1) == 1) {
                char done = act(std::u16string(1, char16_t(name))) ? '1' : '0';
                if (::write(answer_[1], &done, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(ask_[0]);
        ::close(answer_[1]);
    }
    // Closing the question pipe is what ends the child's loop, so it has to come before the wait,
    // which would otherwise block for good.
    ~RegistryPeer() {
        ::close(ask_[1]);
        ::waitpid(pid_, nullptr, 0);
        ::close(answer_[0]);
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    RegistryPeer(const RegistryPeer&) = delete;
    RegistryPeer& operator=(const RegistryPeer&) = delete;

protected:
    // Returns once the child has acted, so the caller can rely on the effect. A broken pipe and a
    // failed action both give false.
    bool Ask(char name) {
        char done = 0;
        return ::write(ask_[1], &name, 1) == 1 && ::read(answer_[0], &done, 1) == 1 && done == '1';
    }

private:
    int ask_[2];
    int answer_[2];
    pid_t pid_ = -1;
};

// Answers whether it sees the value.
class Reader : public RegistryPeer {
public:
    Reader() : RegistryPeer([](const std::u16string& name) {
        std::u16string text;
        return platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", name, &text);
    }) {}
    bool Sees(char name) { return Ask(name); }
};

// Makes the value "other".
class Writer : public RegistryPeer {
public:
    Writer() : RegistryPeer([](const std::u16string& name) {
        return platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", name, u"other") == ERROR_SUCCESS;
    }) {}
    bool Writes(char name) { return Ask(name); }
};

// Reads in this process, and so within whatever scope or transaction is open here. A missing value
// gives an empty text.
std::u16string TextOf(char name) {
    std::u16string text;
    platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", std::u16string(1, char16_t(name)), &text);
    return text;
}

TEST_F(RegistryTransactionTest, ReadsInAScopeSeeOneStateOfTheRegistry) {
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"A", u"mine"), ERROR_SUCCESS);
    // Forked before the scope opens, so the child does not inherit it.
    Writer other;
    {
        platform::RegistryReadScope reading;
        EXPECT_EQ(TextOf('A'), u"mine");
        // The other program's write succeeds while the scope is open: reading does not lock
        // writers out.
        ASSERT_TRUE(other.Writes('A'));
        EXPECT_EQ(TextOf('A'), u"mine") << "another program's write shows after the scope";
    }
    EXPECT_EQ(TextOf('A'), u"other");
}

// A write inside a scope commits at once, and a transaction inside one stays
// whole until its Commit.
TEST_F(RegistryTransactionTest, WritesInsideAReadScopeCommitAsWithoutIt) {
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"A", u"mine"), ERROR_SUCCESS);
    Reader reader;
    // This child inherits the write end of the pipe to the reader's child, which therefore sees
    // its end of input after this one has gone. Destruction in reverse order ends the writer
    // first; the other way round the reader's destructor would hang.
    Writer writer;
    platform::RegistryReadScope reading;
    // The read comes before the other program's write so that the scope's view is out of date when
    // this process writes next.
    EXPECT_EQ(TextOf('A'), u"mine");
    ASSERT_TRUE(writer.Writes('A'));
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"B", u"mine"), ERROR_SUCCESS)
        << "a write after another program's, inside the scope";
    EXPECT_TRUE(reader.Sees('B'));
    EXPECT_EQ(TextOf('A'), u"other") << "the reads after the write see what others committed";
    {
        platform::RegistryTransaction transaction;
        ASSERT_TRUE(transaction.Active());
        ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"C", u"1"), ERROR_SUCCESS);
        // A read scope inside a transaction sees the transaction's uncommitted writes, does not
        // publish them and, though still open, does not hinder Commit.
        platform::RegistryReadScope inner;
        EXPECT_EQ(TextOf('C'), u"1");
        EXPECT_FALSE(reader.Sees('C'));
        EXPECT_TRUE(transaction.Commit());
    }
    EXPECT_TRUE(reader.Sees('C'));
}

TEST_F(RegistryTransactionTest, WritesOfTheScopeCommitTogetherOrNotAtAll) {
    {
        // Creating a key is a step of its own inside the transaction and does
        // not commit it early.
        platform::RegistryTransaction transaction;
        ASSERT_TRUE(transaction.Active());
        ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"A", u"1"), ERROR_SUCCESS);
        ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"B", u"2"), ERROR_SUCCESS);
        EXPECT_TRUE(Exists(u"Software\\New", u"A")) << "the transaction sees its own writes";
    }
    HKEY key = nullptr;
    // The key did not exist before the transaction, so a leftover empty "New" would show here as a
    // key that opens.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\New", &key), ERROR_FILE_NOT_FOUND)
        << "a transaction ended without Commit is rolled back, created keys included";

    // Forked between the two transactions, while none is open in this process.
    Reader other;
    platform::RegistryTransaction transaction;
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"A", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\New", u"B", u"2"), ERROR_SUCCESS);
    EXPECT_FALSE(other.Sees('A')) << "seen before the commit";
    EXPECT_TRUE(transaction.Commit());
    // Commit ends the transaction at once, before the object goes out of scope.
    EXPECT_FALSE(transaction.Active());
    EXPECT_TRUE(other.Sees('A'));
    EXPECT_TRUE(other.Sees('B'));
}

TEST_F(RegistryTransactionTest, FailuresOnDemand) {
    platform::FailCall("RegistryTransaction");
    {
        platform::RegistryTransaction transaction;
        EXPECT_FALSE(transaction.Active());
        // A transaction that failed to begin has nothing to commit and says so, while the writes
        // below it go through one by one. Callers that need all or nothing have to check Active
        // first.
        EXPECT_FALSE(transaction.Commit());
        ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\K", u"A", u"1"), ERROR_SUCCESS);
    }
    EXPECT_TRUE(Exists(u"Software\\K", u"A")) << "without a transaction each write commits";

    platform::FailCall("RegistryTransaction::Commit");
    {
        platform::RegistryTransaction transaction;
        ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\K", u"B", u"2"), ERROR_SUCCESS);
        // The begin works this time and the failure strikes at the end, so "B" is lost as if
        // Commit had not been called.
        EXPECT_FALSE(transaction.Commit());
    }
    EXPECT_FALSE(Exists(u"Software\\K", u"B")) << "a failed commit is rolled back";
}

TEST_F(RegistryTransactionTest, OneLookUpReadsAgreeWithTheKeyCalls) {
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Text", u"abc"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\R", &key), ERROR_SUCCESS);
    DWORD number = 77;
    ASSERT_EQ(RegSetValueExW(key, u"Number", REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(key);

    std::u16string text;
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\r", u"TEXT", &text));
    EXPECT_EQ(text, u"abc");
    DWORD read = 0;
    // The number was set through a key handle and is found here by path, under another case of its
    // name.
    EXPECT_TRUE(platform::ReadRegistryNumber(HKEY_LOCAL_MACHINE, u"Software\\R", u"number", &read));
    EXPECT_EQ(read, 77u);
    EXPECT_FALSE(platform::ReadRegistryNumber(HKEY_LOCAL_MACHINE, u"Software\\R", u"Text", &read))
        << "a text is no number";
    // The type has to match in this direction too: a number is not turned into text, and the
    // output is emptied.
    EXPECT_FALSE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Number", &text));
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Missing", &text));

    // A value whose key is gone is gone too.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\R"), ERROR_SUCCESS);
    EXPECT_FALSE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Text", &text));
    // The read by path answers to the same failure name as the key call. The write in between does
    // not use the failure up; the first read does, and the second finds the value.
    platform::FailCall("RegQueryValueExW");
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Text", u"abc"), ERROR_SUCCESS);
    EXPECT_FALSE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Text", &text));
    EXPECT_TRUE(platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"Software\\R", u"Text", &text));
}

}  // namespace
