// The settings dialog's move of the output directory, the directory
// picker's tree and the tone chooser's list, over the device's file system.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "foundation/Settings.h"
#include "organizer/DirectoryTree.h"
#include "organizer/OutputDirChange.h"
#include "organizer/ToneList.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "testsupport/CaseName.h"
#include "testsupport/TestDevice.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using platform::FromUtf8;
using platform::ToUtf8;
using quilltest::DeviceTest;

// ASSERT_TRUE needs a function that returns void, and its failure leaves this helper, not the test
// that called it. CreateDirectoryW makes one level, so parents must be made first.
void MakeDir(std::u16string_view path) { ASSERT_TRUE(CreateDirectoryW(path, nullptr)) << ToUtf8(path); }

// Writes through the host path behind the device path, in binary mode so that the bytes read back
// are the same on each host. The stream does not create a missing parent directory.
void WriteFile(std::u16string_view path, const std::string& content) {
    std::ofstream out(platform::HostPath(path), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << ToUtf8(path);
}

std::string ReadFile(std::u16string_view path) { return opstest::ReadHostFile(platform::HostPath(path)); }

// True for files and directories alike, since both have attributes.
bool Exists(std::u16string_view path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// An old output directory "\Old" holding the five data files, each with its
// own name as content, and an export file.
class OutputDirChangeTest : public DeviceTest {
protected:
    void SetUp() override {
        // The order matters: \Old has to exist before its subdirectories can be made.
        for (std::u16string_view dir : {u"\\Old", u"\\Old\\Settings", u"\\Old\\smsBackup", u"\\Old\\smsExport"}) {
            MakeDir(dir);
        }
        // The content is the file's path relative to the output directory, for example
        // "Settings\Rules.dat", so a test can tell which file it reads after a move.
        for (std::u16string_view file : MOVED_DATA_FILES) WriteFile(u"\\Old\\" + std::u16string(file), ToUtf8(file));
        WriteFile(u"\\Old\\smsExport\\001_x.txt", "export");
        SetRegistryStr(u"OutputDir", u"\\Old");
    }
};

// typed is the text given to the dialog's change, stored the directory that the setting must hold
// afterwards.
struct TypedCase {
    const char* name;
    const char16_t* typed;
    const char16_t* stored;
};

void PrintTo(const TypedCase& typedCase, std::ostream* out) { *out << typedCase.name; }

class TypedDirTest : public OutputDirChangeTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedDirTest, MovesTheDataFilesAndLeavesTheRest) {
    const std::u16string stored = GetParam().stored;
    ChangeOutputDir(GetParam().typed);
    EXPECT_EQ(ToUtf8(OutputDir()), ToUtf8(stored));
    // smsExport must be there as well, although nothing is moved into it.
    for (std::u16string_view dir : {u"Settings", u"smsBackup", u"smsExport"}) {
        EXPECT_TRUE(Exists(stored + u"\\" + std::u16string(dir))) << ToUtf8(dir);
    }
    for (std::u16string_view file : MOVED_DATA_FILES) {
        EXPECT_EQ(ReadFile(stored + u"\\" + std::u16string(file)), ToUtf8(file));
        // The old copy has to be gone, which tells a move from a copy.
        EXPECT_FALSE(Exists(u"\\Old\\" + std::u16string(file))) << ToUtf8(file);
    }
    // Exports are not among MOVED_DATA_FILES: the file stays where it was and no copy appears in
    // the new directory.
    EXPECT_TRUE(Exists(u"\\Old\\smsExport\\001_x.txt"));
    EXPECT_FALSE(Exists(stored + u"\\smsExport\\001_x.txt"));
}

// Just one trailing backslash is cut. The third case therefore stores "\New\", and the paths the
// test builds from it hold a doubled separator, as in "\New\\Settings".
INSTANTIATE_TEST_SUITE_P(Texts, TypedDirTest,
                         ::testing::Values(TypedCase{"Plain", u"\\New", u"\\New"},
                                           TypedCase{"OneTrailingBackslash", u"\\New\\", u"\\New"},
                                           TypedCase{"TwoTrailingBackslashesLoseOne", u"\\New\\\\", u"\\New\\"}),
                         quilltest::CaseName());

// MoveFileW does not replace an existing file, so Rules.dat stays on both sides with its own
// content. The clash does not stop the others: Profiles.dat still moves.
TEST_F(OutputDirChangeTest, FilesAlreadyInTheNewDirectoryStayAndSoDoTheOld) {
    MakeDir(u"\\New");
    MakeDir(u"\\New\\Settings");
    WriteFile(u"\\New\\Settings\\Rules.dat", "theirs");
    ChangeOutputDir(u"\\New");
    EXPECT_EQ(ReadFile(u"\\New\\Settings\\Rules.dat"), "theirs");
    EXPECT_EQ(ReadFile(u"\\Old\\Settings\\Rules.dat"), "Settings\\Rules.dat");
    EXPECT_EQ(ReadFile(u"\\New\\Settings\\Profiles.dat"), "Settings\\Profiles.dat");
    EXPECT_FALSE(Exists(u"\\Old\\Settings\\Profiles.dat"));
}

TEST_F(OutputDirChangeTest, TheSameDirectoryAgainChangesNothing) {
    // With the trailing backslash cut, the typed text equals the stored directory, so each file's
    // source and target would be the same path.
    ChangeOutputDir(u"\\Old\\");
    EXPECT_EQ(ToUtf8(OutputDir()), "\\Old");
    for (std::u16string_view file : MOVED_DATA_FILES) {
        EXPECT_EQ(ReadFile(u"\\Old\\" + std::u16string(file)), ToUtf8(file));
    }
}

TEST_F(OutputDirChangeTest, MissingFilesAndFailedMovesAreSilent) {
    DeleteFileW(u"\\Old\\smsBackup\\Folders.dat");
    // The numbers are how many calls to let through and how many to fail after that: 0 and 1 fail
    // the first move alone. Profiles.dat is the first file tried, so it is the one left behind.
    platform::FailCall("MoveFileW", 0, 1);
    ChangeOutputDir(u"\\New");
    // The first move failed, the missing file was skipped, the rest moved.
    EXPECT_TRUE(Exists(u"\\Old\\Settings\\Profiles.dat"));
    EXPECT_TRUE(Exists(u"\\New\\Settings\\Rules.dat"));
    EXPECT_FALSE(Exists(u"\\New\\smsBackup\\Folders.dat"));
    EXPECT_TRUE(Exists(u"\\New\\smsBackup\\Messages.ndx"));
}

TEST_F(OutputDirChangeTest, ADirectoryThatCannotBeMadeEndsTheProgramBeforeAnyMove) {
    // The first directory, \New, is made and the second call fails, so the error strikes while the
    // subdirectories are being made.
    platform::FailCall("CreateDirectoryW", 1, 1);
    EXPECT_FATAL_ERROR(ChangeOutputDir(u"\\New"), "CreateDirectoryW failed.", "MyCreateDir");
    // The setting already names the new directory at this point, while the data files are still in
    // the old one.
    EXPECT_EQ(ToUtf8(OutputDir()), "\\New");
    EXPECT_TRUE(Exists(u"\\Old\\Settings\\Profiles.dat"));
}

struct RefusedCase {
    const char* name;
    const char16_t* typed;
};

void PrintTo(const RefusedCase& refusedCase, std::ostream* out) { *out << refusedCase.name; }

class RefusedDirTest : public OutputDirChangeTest, public ::testing::WithParamInterface<RefusedCase> {};

// ChangeOutputDir returns an empty string on success and a text to show when it refuses. A refusal
// must leave the setting, the files and the directories as they were.
TEST_P(RefusedDirTest, IsSaidAndChangesNothing) {
    // Needed by the AFile case, where the typed name exists but is a file.
    WriteFile(u"\\AFile", "x");
    EXPECT_NE(ChangeOutputDir(GetParam().typed), u"");
    EXPECT_EQ(ToUtf8(OutputDir()), "\\Old");
    for (std::u16string_view file : MOVED_DATA_FILES) {
        EXPECT_EQ(ReadFile(u"\\Old\\" + std::u16string(file)), ToUtf8(file));
    }
    // Making the missing parent on the way to \Nope\Deeper would count as a change.
    EXPECT_FALSE(Exists(u"\\Nope"));
    // An empty text or a lone backslash would put the subdirectories straight into the root, and
    // \Settings would show it.
    EXPECT_FALSE(Exists(u"\\Settings"));
}

INSTANTIATE_TEST_SUITE_P(Texts, RefusedDirTest,
                         ::testing::Values(RefusedCase{"Empty", u""}, RefusedCase{"RootAlone", u"\\"},
                                           RefusedCase{"ParentMissing", u"\\Nope\\Deeper"},
                                           RefusedCase{"AFile", u"\\AFile"}),
                         quilltest::CaseName());

// The new directory may lie inside the old one, as long as its parent exists; the files then move
// one level deeper.
TEST_F(OutputDirChangeTest, ASubdirectoryOfAnExistingOneIsMade) {
    EXPECT_EQ(ChangeOutputDir(u"\\Old\\Deeper"), u"");
    EXPECT_EQ(ReadFile(u"\\Old\\Deeper\\Settings\\Rules.dat"), "Settings\\Rules.dat");
}

TEST_F(OutputDirChangeTest, AStartPutsASettingThatCannotBeMadeBackToItsDefault) {
    SetRegistryStr(u"OutputDir", u"\\Nope\\Deeper");
    // \Nope\Deeper lacks its parent, so it cannot be made in one step and the setting falls back
    // to the install directory.
    RepairOutputDirSetting();
    EXPECT_EQ(ToUtf8(OutputDir()), ToUtf8(GetInstallDir()));
    // A directory that is only missing itself is made by the start: it stays.
    SetRegistryStr(u"OutputDir", u"\\New");
    // Here the parent is the root, which exists, so the setting is kept though \New is still
    // missing.
    RepairOutputDirSetting();
    EXPECT_EQ(ToUtf8(OutputDir()), "\\New");
}

// ---- Directory picker and tone chooser ----

class FileSystemTreeTest : public DeviceTest {
protected:
    // Sets the traps for both scans: names that start with a dot at the top and deeper down, an
    // extension in capitals, a file in the root, and a directory whose name ends like a wave file.
    void SetUp() override {
        for (std::u16string_view dir : {u"\\My Documents", u"\\My Documents\\Tones", u"\\Windows", u"\\.hidden",
                                        u"\\Windows\\.cache"}) {
            MakeDir(dir);
        }
        WriteFile(u"\\root.wav", "");
        WriteFile(u"\\readme.txt", "");
        WriteFile(u"\\My Documents\\Tones\\Bell.WAV", "");
        WriteFile(u"\\Windows\\alarm.wav", "");
        WriteFile(u"\\.hidden\\secret.wav", "");
        WriteFile(u"\\Windows\\.cache\\cached.wav", "");
        MakeDir(u"\\Windows\\folder.wav");
    }
};

TEST_F(FileSystemTreeTest, DirectoryTreeSkipsDotDirectories) {
    SelectionTree tree;
    FillDirectoryTree(tree);
    std::vector<std::string> paths;
    // A breadth-first walk: items are taken from the front and their children added at the back.
    std::vector<TreeItem> pending(tree.Children(NO_TREE_ITEM).begin(), tree.Children(NO_TREE_ITEM).end());
    while (!pending.empty()) {
        TreeItem item = pending.front();
        pending.erase(pending.begin());
        paths.push_back(ToUtf8(DirectoryPath(tree, item)));
        // The two Children calls must give iterators into the same container, so this relies on
        // Children not returning a fresh copy.
        pending.insert(pending.end(), tree.Children(item).begin(), tree.Children(item).end());
    }
    // The walk's order depends on how siblings are sorted, so the paths are sorted before the
    // comparison.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"\\My Documents", "\\My Documents\\Tones", "\\Windows",
                                               "\\Windows\\folder.wav"}));
}

TEST_F(FileSystemTreeTest, ToneListHasEveryWaveFileSortedByName) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ToneRow& row : ScanTones()) rows.emplace_back(ToUtf8(row.fileName), ToUtf8(row.directory));
    // Sorted ignoring case, since by character code "Bell.WAV" would come first. The two dot
    // directories give no rows, folder.wav is left out as a directory, and a file in the root has
    // an empty directory.
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"alarm.wav", "\\Windows"}, {"Bell.WAV", "\\My Documents\\Tones"}, {"root.wav", ""}}));
}

TEST_F(FileSystemTreeTest, ARootToneIsABackslashAndItsName) {
    // The directory carries no trailing backslash, so joining the empty one with the name still
    // gives a path from the root.
    EXPECT_EQ(ToUtf8(TonePath({u"root.wav", u""})), "\\root.wav");
    EXPECT_EQ(ToUtf8(TonePath({u"alarm.wav", u"\\Windows"})), "\\Windows\\alarm.wav");
}

TEST_F(FileSystemTreeTest, PlayAndStopGoToTheSound) {
    PlayTone({u"alarm.wav", u"\\Windows"});
    StopTone();
    std::string journal = opstest::ReadHostFile(device_.Root() / "shell" / "sounds.jsonl");
    std::size_t played = journal.find("alarm.wav");
    ASSERT_NE(played, std::string::npos) << journal;
    EXPECT_NE(journal.find('\n', played), std::string::npos);
    // The journal holds one line for each request, so playing and stopping give two.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2) << journal;
}

TEST(EmptyFileSystemTest, NoTones) {
    // The device is made here without a fixture and holds no wave files; the scan must then give
    // an empty list and no error.
    quilltest::ScopedDevice device;
    EXPECT_TRUE(ScanTones().empty());
}

}  // namespace
