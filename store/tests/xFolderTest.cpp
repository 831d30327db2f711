/*
 * Checks the list of folder paths kept as lines of UTF-8 text in Folders.dat, where a path's index
 * is its line number from 0. AddFolder looks for the path, appends it when it is new and writes
 * the file before it returns, so a second holder sees it on its next call. The tests compare the
 * returned indexes with the file text, since an index that shifted would point to another path.
 */
#include <fstream>
#include <iterator>

#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/base/TestClock.h"
#include "store/xFolder.h"
#include "testsupport/TestDevice.h"

namespace {

class xFolderTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        CreateDirectoryW(u"\\Out", nullptr);
        CreateDirectoryW(u"\\Out\\smsBackup", nullptr);  // the archive's spelling
        SetRegistryStr(u"OutputDir", u"\\Out");
    }
    // Spelled as the archive spells the directory, so these helpers also check that the list lands
    // there.
    std::filesystem::path ListFile() { return platform::HostPath(u"\\Out\\smsBackup\\Folders.dat"); }
    std::string FileText() {
        std::ifstream in(ListFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFileText(const std::string& text) {
        std::ofstream out(ListFile(), std::ios::binary | std::ios::trunc);
        out << text;
    }
};

TEST_F(xFolderTest, PathsAreAppendedOnceAsUtf8Lines) {
    {
        xFolder folders;
        EXPECT_EQ(folders.AddFolder(u"SMS/Inbox"), 0u);
        EXPECT_EQ(folders.AddFolder(u"Hided/SMS/Bejövő"), 1u);
        EXPECT_EQ(folders.AddFolder(u"SMS/Inbox"), 0u);
        EXPECT_EQ(folders.AddFolder(u"sms/inbox"), 2u);  // exact comparison
        EXPECT_EQ(folders.Count(), 3u);
    }
    // "SMSBackup" of the list and "smsBackup" of the archive are one directory.
    EXPECT_EQ(FileText(), "SMS/Inbox\nHided/SMS/Bejövő\nsms/inbox\n");
    // Two parent_path steps lead from Folders.dat to the output directory. A single entry in it
    // means that no second spelling of the subdirectory was created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ListFile().parent_path().parent_path()),
                            std::filesystem::directory_iterator{}),
              1);
}

// Empty and repeated lines have to stay because dropping one would lower the index of each path
// behind it. Text without a closing line feed is not a line yet and gets no index.
TEST_F(xFolderTest, LoadKeepsEmptyAndRepeatedLinesAndDropsAnUnendedOne) {
    WriteFileText("SMS/Inbox\n\nSMS/Inbox\nSMS/Sent");
    {
        xFolder folders;
        ASSERT_EQ(folders.Count(), 3u);
        EXPECT_EQ(folders.Folder(1), u"");
        EXPECT_EQ(folders.Folder(2), u"SMS/Inbox");
        // An index outside the list answers an empty string, the same as the empty line at index
        // 1.
        EXPECT_EQ(folders.Folder(3), u"");  // outside the list
        EXPECT_EQ(folders.AddFolder(u"SMS/Inbox"), 0u);
        // The unended SMS/Sent was not loaded, so it is added as new with index 3, and the file
        // then holds it once, with its line feed.
        EXPECT_EQ(folders.AddFolder(u"SMS/Sent"), 3u);
    }
    EXPECT_EQ(FileText(), "SMS/Inbox\n\nSMS/Inbox\nSMS/Sent\n");
}

TEST_F(xFolderTest, ALineFeedInsideAPathCannotShiftTheLines) {
    {
        xFolder folders;
        EXPECT_EQ(folders.AddFolder(u"SMS/a\nb"), 0u);
        EXPECT_EQ(folders.AddFolder(u"SMS/c"), 1u);
    }
    xFolder again;
    ASSERT_EQ(again.Count(), 2u);
    // The line feed is stored as the visible sign U+2424, so the path stays on one line and SMS/c
    // keeps index 1 after a reload.
    EXPECT_EQ(again.Folder(0), u"SMS/a\u2424b");
    EXPECT_EQ(again.Folder(1), u"SMS/c");
}

TEST_F(xFolderTest, TwoHoldersNeverGiveOneIndexToTwoPaths) {
    xFolder first, second;
    EXPECT_EQ(first.AddFolder(u"SMS/Inbox"), 0u);
    // The second holder loaded an empty list, yet gets 1: AddFolder takes in what others wrote
    // before it chooses an index.
    EXPECT_EQ(second.AddFolder(u"SMS/Sent"), 1u);
    EXPECT_EQ(first.AddFolder(u"SMS/Drafts"), 2u);
    // Already added by the first holder, so its index is given back and no line is written.
    EXPECT_EQ(second.AddFolder(u"SMS/Drafts"), 2u);
    EXPECT_EQ(second.AddFolder(u"SMS/Inbox"), 0u);
    EXPECT_EQ(FileText(), "SMS/Inbox\nSMS/Sent\nSMS/Drafts\n");
}

TEST_F(xFolderTest, Failures) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    // MyCreateFile tries again after a failed open, so a single failure would go unnoticed; the
    // call has to fail until ClearFailures.
    platform::FailCall("_wfopen", 0, platform::kForever);
    EXPECT_FATAL_ERROR(xFolder(), "MyCreateFile failed.", "xFolder::Load");
    platform::ClearFailures();
    xFolder folders;
    folders.AddFolder(u"SMS/Inbox");
    platform::FailCall("ReplaceFileAtomically");
    EXPECT_FATAL_ERROR(folders.AddFolder(u"SMS/Sent"), "ReplaceFileAtomically failed.", "xFolder::AddFolder");
    // The failed replace left the old file whole, which is why the fresh holder below gives index
    // 1 to its first new path.
    EXPECT_EQ(FileText(), "SMS/Inbox\n");
    platform::FailCall("_wfopen", 0, platform::kForever);
    EXPECT_FATAL_ERROR(folders.Save(), "MyCreateFile failed.", "xFolder::Save");
    platform::ClearFailures();
    xFolder fresh;
    platform::FailCall("NamedLock");
    EXPECT_FATAL_ERROR(fresh.AddFolder(u"SMS/Drafts"), "NamedLock failed.", "xFolder::AddFolder");
    EXPECT_EQ(fresh.AddFolder(u"SMS/Drafts"), 1u);  // the lock is free again
}

TEST_F(xFolderTest, CapacityIsAThousandPaths) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "SMS/" + std::to_string(i) + "\n";
    WriteFileText(text);
    xFolder folders;
    // A full list still answers for a path it holds; only a new one, which would get index 1000,
    // is an error.
    EXPECT_EQ(folders.AddFolder(u"SMS/999"), 999u);
    EXPECT_FATAL_ERROR(folders.AddFolder(u"SMS/new"), "MAX_FOLDER exeed.", "xFolder::AddFolder");
}

}  // namespace
