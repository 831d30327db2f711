/*
 * Checks how device paths, with backslashes and in any case, map to host files under
 * platform::FileSystemRoot(), and how the Windows-style file calls behave on top of that. HostPath
 * answers with the spelling found on disk, or with the one asked for where nothing matches. The
 * directory index tests ask once, so that the directory is followed, then change it behind the
 * platform's back, mostly from a forked process, and ask again. That first question must stay
 * ahead of the change: without it there is no remembered state that could be out of date.
 */
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "testsupport/TestDevice.h"

namespace {

class FileSystemTest : public quilltest::DeviceTest {};

// ASSERT_NE leaves only this helper: after a failed open the test itself goes on, already marked
// as failed.
void WriteFile(std::u16string_view path, const char* text) {
    std::FILE* file = _wfopen(path, u"w");
    ASSERT_NE(file, nullptr);
    std::fputs(text, file);
    std::fclose(file);
}

std::string ReadFile(std::u16string_view path) {
    std::FILE* file = _wfopen(path, u"r");
    // A marker instead of an empty text, so that a missing file differs from an empty one.
    if (file == nullptr) return "<missing>";
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

TEST_F(FileSystemTest, ComponentsMatchExistingNamesWithoutRegardToCase) {
    ASSERT_TRUE(CreateDirectoryW(u"\\SMSBackup", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"\\smsbackup", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Without a leading backslash the path still counts from the device's root, and the file lands
    // in the folder already there as SMSBackup.
    WriteFile(u"smsBackup\\Messages.dat", "x");
    EXPECT_EQ(ReadFile(u"\\SMSBACKUP\\messages.DAT"), "x");
    EXPECT_EQ(platform::HostPath(u"\\smsbackup\\MESSAGES.dat"), platform::FileSystemRoot() / "SMSBackup" / "Messages.dat");
    // Nothing of this name exists, so the parts come back as asked, in the host's encoding.
    EXPECT_EQ(platform::HostPath(u"\\Ügy\\x"), platform::FileSystemRoot() / "Ügy" / "x");
    // A folder spelt otherwise in the middle or at the start of a longer path.
    ASSERT_TRUE(CreateDirectoryW(u"\\SMSBackup\\Inbox", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"\\SMSBackup\\Inbox\\Old", nullptr));
    std::filesystem::path old = platform::FileSystemRoot() / "SMSBackup" / "Inbox" / "Old";
    // The folders take their spelling from the disk; only the last name, which does not exist,
    // keeps the case asked for: f here, F below.
    EXPECT_EQ(platform::HostPath(u"\\SMSBackup\\INBOX\\Old\\f"), old / "f");
    EXPECT_EQ(platform::HostPath(u"\\smsbackup\\Inbox\\old\\F"), old / "F");
}

// In a directory the name index follows (one counted before), names are
// matched from memory as they are on disk: a name as written wins over one
// spelt otherwise, and entries that other programs make or remove meanwhile
// are seen at once.
TEST_F(FileSystemTest, NamesInAFollowedDirectoryMatchAsOnDisk) {
    ASSERT_TRUE(CreateDirectoryW(u"\\D", nullptr));
    std::filesystem::path dir = platform::FileSystemRoot() / "D";
    std::ofstream(dir / "a.txt") << "1";
    std::ofstream(dir / "A.txt") << "2";
    EXPECT_EQ(platform::CountMatchingFiles(u"\\d\\*.txt"), 2u);
    EXPECT_EQ(platform::HostPath(u"\\D\\A.txt"), dir / "A.txt");
    EXPECT_EQ(platform::HostPath(u"\\D\\a.txt"), dir / "a.txt");
    // Made by a plain stream after the count above, so the platform's own calls cannot have told
    // the index of it.
    std::ofstream(dir / "Note.txt") << "3";
    EXPECT_EQ(platform::HostPath(u"\\D\\NOTE.TXT"), dir / "Note.txt");
    EXPECT_EQ(ReadFile(u"\\D\\note.txt"), "3");
    std::filesystem::remove(dir / "Note.txt");
    // With the entry gone there is nothing to match, and the spelling asked for comes back.
    EXPECT_EQ(platform::HostPath(u"\\D\\NOTE.TXT"), dir / "NOTE.TXT");
}

// A device whose file system folder cannot be made fails the file calls.
TEST_F(FileSystemTest, AFileSystemThatCannotBeMadeFailsTheCalls) {
    std::filesystem::path root = platform::DeviceRoot();
    std::filesystem::remove_all(root);
    // A regular file where the device's folder stood: no directory can be made beneath it,
    // whatever the user's rights.
    std::ofstream(root) << "not a directory";
    EXPECT_EQ(_wfopen(u"\\Messages.dat", u"r"), nullptr);
    EXPECT_FALSE(CreateDirectoryW(u"\\smsBackup", nullptr));
    // Mapping a name still gives an answer; only the calls that need the folder fail.
    EXPECT_EQ(platform::HostPath(u"\\Messages.dat"), platform::FileSystemRoot() / "Messages.dat");
}

TEST_F(FileSystemTest, DotDotNeverLeavesTheDeviceFileSystem) {
    // A ".." at the root has nothing to take away and is dropped, so etc\passwd stays inside the
    // device.
    EXPECT_EQ(platform::HostPath(u"\\..\\..\\etc\\passwd"), platform::FileSystemRoot() / "etc" / "passwd");
    // Forward slashes separate too, and ".." cancels the "a" before it although no such folder
    // exists.
    EXPECT_EQ(platform::HostPath(u"a/../b\\.\\c"), platform::FileSystemRoot() / "b" / "c");
}

TEST_F(FileSystemTest, CreateDirectoryNeedsItsParent) {
    EXPECT_FALSE(CreateDirectoryW(u"\\Missing\\Child", nullptr));
    // A missing parent is a missing path, unlike the missing file in an existing folder, which
    // gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(u"\\Missing"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileSystemTest, OpenModesOfTheRuntime) {
    WriteFile(u"\\f.txt", "ab");
    std::FILE* append = _wfopen(u"\\f.txt", u"a");
    std::fputs("c", append);
    std::fclose(append);
    EXPECT_EQ(ReadFile(u"\\F.TXT"), "abc");
    // rb+ keeps the contents and starts at the beginning, so X takes the place of the first byte:
    // abc becomes Xbc.
    std::FILE* update = _wfopen(u"\\f.txt", u"rb+");
    std::fputs("X", update);
    std::fclose(update);
    EXPECT_EQ(ReadFile(u"\\f.txt"), "Xbc");
    // Append modes create a file that is missing; r does not.
    std::FILE* both = _wfopen(u"\\g.dat", u"ab+");
    ASSERT_NE(both, nullptr);
    std::fclose(both);
    EXPECT_EQ(_wfopen(u"\\missing.txt", u"r"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileSystemTest, FindFirstAndNextWithPatterns) {
    CreateDirectoryW(u"\\Export", nullptr);
    for (const char16_t* name : {u"\\Export\\1.txt", u"\\Export\\2.TXT", u"\\Export\\notes.doc", u"\\Export\\a.txt.bak"}) {
        WriteFile(name, "12345");
    }
    WIN32_FIND_DATAW found;
    HANDLE_FIND search = FindFirstFileW(u"\\export\\*.txt", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFileW has already delivered the first match, so the list starts with it; the loop
    // adds only the later ones.
    std::vector<std::u16string> names{found.cFileName};
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_NE(found.ftCreationTime.dwHighDateTime, 0u);
    while (FindNextFileW(search, &found)) names.push_back(found.cFileName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(search);
    // The order of a directory's entries is not fixed, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    // The pattern must cover the whole name, which keeps a.txt.bak out.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"1.txt", u"2.TXT"}));
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*.txt"), 2u);
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*"), 4u);
    EXPECT_EQ(platform::CountMatchingFiles(u"\\missing\\*.txt"), 0u);
    // A ? stands for one character, and notes has five.
    EXPECT_EQ(FindFirstFileW(u"\\Export\\?.doc", &found), INVALID_HANDLE_VALUE);
}

TEST_F(FileSystemTest, MoveAndReplace) {
    WriteFile(u"\\a", "old");
    WriteFile(u"\\b", "new");
    // \B is the existing b, and MoveFileW does not overwrite; ReplaceFileAtomically below does.
    EXPECT_FALSE(MoveFileW(u"\\a", u"\\B"));
    EXPECT_TRUE(ReplaceFileAtomically(u"\\b", u"\\A"));
    EXPECT_EQ(ReadFile(u"\\a"), "new");
    EXPECT_EQ(ReadFile(u"\\b"), "<missing>");
    EXPECT_TRUE(MoveFileW(u"\\a", u"\\c"));
    EXPECT_TRUE(DeleteFileW(u"\\C"));
}

TEST(Device, IsCreatedPrivateOnFirstUse) {
    quilltest::ScopedDevice device;
    std::filesystem::path nested = device.Root() / "deep" / "device";
    ::setenv("QUILLMOOR_DEVICE", nested.c_str(), 1);
    // Asking for the root is what creates the nested folders, so this has to come before the stat.
    EXPECT_EQ(platform::FileSystemRoot(), nested / "fs");
    struct stat info;
    ASSERT_EQ(::stat(nested.c_str(), &info), 0);
    // The mask drops the file type bits; what is left gives access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace

namespace {

class DirectoryNameIndexTest : public quilltest::DeviceTest {};

// Runs `change` in another process and waits for it.
template <typename Change>
void InAnotherProcess(Change change) {
    // The child works on a copy of this process's memory, so only what it changes on disk reaches
    // the parent. It ends by _exit, which runs no destructors or exit handlers, so the fixture is
    // cleaned up by the parent alone.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        change();
        ::_exit(0);
    }
    // The status is not looked at: a change that failed shows in the parent's next expectation.
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(DirectoryNameIndexTest, FollowsEntriesOtherProgramsMakeAndRemove) {
    CreateDirectoryW(u"\\Export", nullptr);
    std::filesystem::path dir = platform::HostPath(u"\\Export");
    EXPECT_EQ(platform::HostPath(u"\\export\\one.txt"), dir / "one.txt");  // indexes the directory
    InAnotherProcess([&] { std::ofstream(dir / "ONE.TXT") << "x"; });
    EXPECT_EQ(platform::HostPath(u"\\export\\one.txt"), dir / "ONE.TXT");
    // One rename is two changes for the index: the old name must go and the new one appear.
    InAnotherProcess([&] { std::filesystem::rename(dir / "ONE.TXT", dir / "Two.Txt"); });
    EXPECT_EQ(platform::HostPath(u"\\export\\one.txt"), dir / "one.txt");
    EXPECT_EQ(platform::HostPath(u"\\export\\TWO.txt"), dir / "Two.Txt");
    InAnotherProcess([&] { std::filesystem::remove(dir / "Two.Txt"); });
    EXPECT_EQ(platform::HostPath(u"\\export\\TWO.txt"), dir / "TWO.txt");
}

// A child made by fork asks about the directories the parent follows on
// the disk: the index and its events stay the parent's, so the entry the
// child makes is found by both.
TEST_F(DirectoryNameIndexTest, AForkedChildLeavesTheParentsIndexToIt) {
    CreateDirectoryW(u"\\Export", nullptr);
    std::filesystem::path dir = platform::HostPath(u"\\Export");
    EXPECT_EQ(platform::HostPath(u"\\export\\late.txt"), dir / "late.txt");  // indexes the directory
    // Forks directly, because the child's own answer is needed and comes back as its exit code.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream(dir / "Late.TXT") << "x";
        ::_exit(platform::HostPath(u"\\export\\late.txt") == dir / "Late.TXT" ? 0 : 1);
    }
    // WIFEXITED is false for -1, so a waitpid that fails cannot pass for an exit code of 0.
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not find its own entry";
    // The parent's index must still receive the event for the child's entry, although the child
    // asked about the same directory.
    EXPECT_EQ(platform::HostPath(u"\\export\\late.txt"), dir / "Late.TXT");
}

// A count once taken follows creations, renames (also over a file that is
// there) and removals by other programs.
TEST_F(DirectoryNameIndexTest, KeptCountsFollowTheDirectory) {
    CreateDirectoryW(u"\\Export", nullptr);
    std::filesystem::path dir = platform::HostPath(u"\\Export");
    std::ofstream(dir / "001 a.txt") << "x";
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*.txt"), 1u);
    InAnotherProcess([&] {
        std::ofstream(dir / "002 b.TXT") << "x";
        std::ofstream(dir / "003 c.tmp") << "x";
    });
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*.txt"), 2u);
    // One matching name arrives but replaces another, so the count stays at 2; adding one for the
    // arrival alone would give 3.
    InAnotherProcess([&] { std::filesystem::rename(dir / "003 c.tmp", dir / "001 a.txt"); });
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*.txt"), 2u);
    InAnotherProcess([&] { std::filesystem::rename(dir / "002 b.TXT", dir / "002 b.old"); });
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*.txt"), 1u);
    InAnotherProcess([&] { std::filesystem::remove(dir / "001 a.txt"); });
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*.txt"), 0u);
    // What remains is "002 b.old".
    EXPECT_EQ(platform::CountMatchingFiles(u"\\export\\*"), 1u);
}

TEST_F(DirectoryNameIndexTest, ADirectoryMadeAgainIsReadAgain) {
    CreateDirectoryW(u"\\Box", nullptr);
    std::filesystem::path dir = platform::HostPath(u"\\Box");
    EXPECT_EQ(platform::HostPath(u"\\box\\a"), dir / "a");
    // The path stays the same but the directory behind it is a new one. An index still holding the
    // old, empty one would answer "a" instead of "A".
    std::filesystem::remove(dir);
    std::filesystem::create_directory(dir);
    std::ofstream(dir / "A") << "x";
    EXPECT_EQ(platform::HostPath(u"\\box\\a"), dir / "A");
}

}  // namespace
