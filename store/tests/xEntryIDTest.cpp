/*
 * Runs the entry id list against a real file, Messages.ndx, and checks both what the object
 * answers and the bytes left on disk. An xEntryID loads the file when constructed and writes its
 * pending changes on Save or when destroyed, so many tests close a scope before they read the
 * file. New entries alone are appended in place, while a changed id or mark has the file replaced.
 * Other tests let two holders, or a forked process, work on one file to check that saves merge and
 * loads see whole records.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "store/xEntryID.h"
#include "testsupport/TestDevice.h"

namespace {

// The factor 31 is odd, so seed * 31 modulo 256 differs for each BYTE seed and no two seeds give
// the same id. Id(1) holds 31 to 46; Id(9) starts at 279 - 256 = 23 and holds 23 to 38.
std::vector<BYTE> Id(BYTE seed) {
    std::vector<BYTE> id(16);
    for (int i = 0; i < 16; ++i) id[i] = static_cast<BYTE>(seed * 31 + i);
    return id;
}

class xEntryIDTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        // CreateDirectoryW makes one level per call, so the parent has to come first.
        CreateDirectoryW(u"\\Out", nullptr);
        CreateDirectoryW(u"\\Out\\smsBackup", nullptr);
        SetRegistryStr(u"OutputDir", u"\\Out");
    }
    // The helpers below reach the file through the host's own path and streams, so the bytes are
    // checked without going through xEntryID.
    std::filesystem::path IndexFile() { return platform::HostPath(u"\\Out\\smsBackup\\Messages.ndx"); }
    // A stream that failed to open yields no bytes, so a missing file looks like an empty one
    // here. A test that must tell them apart has to check for existence first.
    std::vector<BYTE> FileBytes() {
        std::ifstream in(IndexFile(), std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteFileBytes(const std::vector<BYTE>& bytes) {
        std::ofstream out(IndexFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(xEntryIDTest, MissingFileIsCreatedEmptyAndAnEmptyListStaysEmpty) {
    {
        xEntryID index(u"smsBackup", u"Messages.ndx");
        EXPECT_EQ(index.Count(), 0u);
    }
    ASSERT_TRUE(std::filesystem::exists(IndexFile()));
    EXPECT_TRUE(FileBytes().empty());
}

TEST_F(xEntryIDTest, FileFormatIsLittleEndianRecordsOf24Bytes) {
    {
        xEntryID index(u"smsBackup", u"Messages.ndx");
        // The four offset bytes all differ, so finding 1, 2, 3, 4 in the file proves the byte
        // order.
        index.AddID(Id(1), 0x04030201);
        index.AddID(Id(2), 7);
        index.SetMark(1, 0);
    }
    std::vector<BYTE> expected = Id(1);
    // A record is the 16 id bytes, then offset and mark with four bytes each. The 1 in the mark is
    // what AddID gives a new entry.
    for (BYTE b : {1, 2, 3, 4, 1, 0, 0, 0}) expected.push_back(b);
    std::vector<BYTE> second = Id(2);
    expected.insert(expected.end(), second.begin(), second.end());
    // Here the mark is 0 because SetMark cleared it at position 1, the second entry.
    for (BYTE b : {7, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(b);
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(xEntryIDTest, LoadAndSaveReproduceTheFileByteForByte) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. Random
    // offsets and marks show that loading neither checks nor normalises their values.
    std::mt19937 random(7);
    std::vector<BYTE> bytes(24 * 50);
    for (BYTE& b : bytes) b = static_cast<BYTE>(random());
    WriteFileBytes(bytes);
    {
        xEntryID index(u"smsBackup", u"Messages.ndx");
        EXPECT_EQ(index.Count(), 50u);
        // A change forces the write; undoing it gives the loaded contents back.
        DWORD mark = index.Mark(3);
        index.SetMark(3, mark + 1);
        index.SetMark(3, mark);
    }
    EXPECT_EQ(FileBytes(), bytes);
    { xEntryID index(u"smsBackup", u"Messages.ndx"); }
    // This holder changed nothing, so its destruction must leave the file as it was.
    EXPECT_EQ(FileBytes(), bytes);
}

// A final record counts once its 16 id bytes are there, and offset or mark bytes that are missing
// read as 0. With 15 extra bytes the tail is dropped, with 16 or more it becomes a second entry.
TEST_F(xEntryIDTest, ShortFinalRecords) {
    struct Case {
        std::size_t extra;
        DWORD count;
    } cases[] = {{0, 1}, {15, 1}, {16, 2}, {20, 2}, {23, 2}};
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = Id(1);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<BYTE>(i + 1));
        std::vector<BYTE> tail = Id(2);
        tail.resize(c.extra, 0xAA);
        // Bytes after the id hold their own index. For extra = 20 the offset is made of 0x10,
        // 0x11, 0x12, 0x13, which reads as 0x13121110, and no byte is left for the mark.
        for (std::size_t i = 16; i < c.extra; ++i) tail[i] = static_cast<BYTE>(i);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        WriteFileBytes(bytes);
        // The index lives for one pass of the loop, so it is gone before the next case writes its
        // file.
        xEntryID index(u"smsBackup", u"Messages.ndx");
        EXPECT_EQ(index.Count(), c.count) << c.extra;
        if (c.count == 2 && c.extra == 20) {
            EXPECT_EQ(index.Offset(1), 0x13121110u);
            EXPECT_EQ(index.Mark(1), 0u);
        }
    }
}

// Position is the order of insertion, and a duplicate id is kept as an entry of its own. Since
// IndexOf answers 0 for an absent id as well as for the first entry, a caller needs CheckID to
// tell the two apart.
TEST_F(xEntryIDTest, LookupsGiveTheFirstEqualEntry) {
    xEntryID index(u"smsBackup", u"Messages.ndx");
    for (BYTE i = 0; i < 5; ++i) index.AddID(Id(i), i * 10);
    index.AddID(Id(2), 99);  // a duplicate behind the first
    EXPECT_TRUE(index.CheckID(Id(2)));
    EXPECT_FALSE(index.CheckID(Id(9)));
    EXPECT_EQ(index.IndexOf(Id(0)), 0u);
    EXPECT_EQ(index.IndexOf(Id(9)), 0u);  // absent also answers 0
    EXPECT_EQ(index.IndexOf(Id(2)), 2u);

    // UpdateID changes only the first entry with the old id and keeps its position and offset:
    // position 2 still has offset 2 * 10 = 20. The duplicate at position 5 keeps the old id.
    index.UpdateID(Id(2), Id(7));
    EXPECT_EQ(index.IndexOf(Id(7)), 2u);
    EXPECT_EQ(index.Offset(2), 20u);
    EXPECT_EQ(index.IndexOf(Id(2)), 5u);  // the duplicate is first now
    // Now position 5 becomes Id(7) too, but position 2 holds the same id and stays the answer.
    index.UpdateID(Id(2), Id(7));
    EXPECT_EQ(index.IndexOf(Id(7)), 2u);
    EXPECT_FALSE(index.CheckID(Id(2)));
    index.UpdateID(Id(2), Id(8));  // no entry: nothing changes
    EXPECT_FALSE(index.CheckID(Id(8)));
}

// The hash index against a plain linear search, over random operations.
TEST_F(xEntryIDTest, HashIndexAgreesWithALinearSearch) {
    xEntryID index(u"smsBackup", u"Messages.ndx");
    std::vector<std::vector<BYTE>> model;
    // Gives the first match or nothing, which is the rule the hash index has to keep through
    // duplicates and id changes.
    auto linear = [&](const std::vector<BYTE>& id) -> std::optional<DWORD> {
        for (DWORD p = 0; p < model.size(); ++p)
            if (model[p] == id) return p;
        return std::nullopt;
    };
    std::mt19937 random(11);
    for (int step = 0; step < 3000; ++step) {
        // Only 40 ids are in play, so duplicates, updates of absent ids and updates to an id
        // already in the list come up often.
        std::vector<BYTE> id = Id(static_cast<BYTE>(random() % 40));
        if (random() % 3 == 0) {
            std::vector<BYTE> other = Id(static_cast<BYTE>(random() % 40));
            index.UpdateID(id, other);
            // The model mirrors UpdateID: the first equal entry changes, and an absent id changes
            // nothing.
            if (auto p = linear(id)) model[*p] = other;
        } else if (model.size() < 500) {
            index.AddID(id, 0);
            model.push_back(id);
        }
        std::vector<BYTE> probe = Id(static_cast<BYTE>(random() % 40));
        std::optional<DWORD> expected = linear(probe);
        ASSERT_EQ(index.CheckID(probe), expected.has_value());
        ASSERT_EQ(index.IndexOf(probe), expected.value_or(0));
    }
}

TEST_F(xEntryIDTest, ClearMarks) {
    xEntryID index(u"smsBackup", u"Messages.ndx");
    index.AddID(Id(1), 0);
    index.AddID(Id(2), 0);
    // AddID set both marks to 1, so the zeros below come from this call.
    index.ClearMarks();
    EXPECT_EQ(index.Mark(0), 0u);
    EXPECT_EQ(index.Mark(1), 0u);
}

TEST_F(xEntryIDTest, Failures) {
    xEntryID index(u"smsBackup", u"Messages.ndx");
    std::vector<BYTE> shortId(15, 1);
    EXPECT_FATAL_ERROR(index.CheckID(shortId), "ENTRYID length mismatch.", "xEntryID::CheckID");
    EXPECT_FATAL_ERROR(index.AddID(shortId, 0), "ENTRYID length mismatch.", "xEntryID::AddID");
    // The old id is valid here, so the error shows that the new id is checked for length as well.
    EXPECT_FATAL_ERROR(index.UpdateID(Id(1), shortId), "ENTRYID length mismatch.", "xEntryID::UpdateID");

    // One FailCall fails a single call. The constructor below uses it up, and the report names
    // Load because that is where the file is opened.
    platform::FailCall("_wfopen");
    EXPECT_FATAL_ERROR(xEntryID(u"smsBackup", u"Messages.ndx"), "_wfopen failed.", "xEntryID::Load");
    index.AddID(Id(1), 0);
    platform::FailCall("_wfopen");
    EXPECT_FATAL_ERROR(index.Save(), "_wfopen failed.", "xEntryID::Save");
    // The entry added before the failed save is still pending, so a second Save writes it: one
    // record, 24 bytes.
    index.Save();
    std::vector<BYTE> saved = FileBytes();
    ASSERT_EQ(saved.size(), 24u);
    // A changed mark rewrites the file; a failed replace leaves the old one.
    index.SetMark(0, 0);
    platform::FailCall("ReplaceFileAtomically");
    EXPECT_FATAL_ERROR(index.Save(), "ReplaceFileAtomically failed.", "xEntryID::Save");
    EXPECT_EQ(FileBytes(), saved);
    // The changed mark survived the failed replace in memory and reaches the file with this retry.
    index.Save();
    EXPECT_EQ(xEntryID(u"smsBackup", u"Messages.ndx").Mark(0), 0u);
}

// New entries alone are appended: the file that holds the old ones is never
// replaced, even while another holder appends too.
TEST_F(xEntryIDTest, NewEntriesAreAppendedToTheFileInPlace) {
    {
        xEntryID seed(u"smsBackup", u"Messages.ndx");
        seed.AddID(Id(0), 0);
    }
    struct stat first {};
    ASSERT_EQ(::stat(IndexFile().c_str(), &first), 0);
    // Both holders load the list with one entry, so neither knows what the other adds until it
    // saves.
    xEntryID one(u"smsBackup", u"Messages.ndx");
    xEntryID other(u"smsBackup", u"Messages.ndx");
    one.AddID(Id(1), 10);
    other.AddID(Id(2), 20);
    other.AddID(Id(1), 11);  // the same message, archived by both
    one.Save();
    // By now the file holds Id(1) with offset 10, so this save appends Id(2) and drops its own
    // Id(1) with offset 11.
    other.Save();
    struct stat last {};
    ASSERT_EQ(::stat(IndexFile().c_str(), &last), 0);
    // An equal inode number means the same file was extended; a replacement by rename would have
    // brought a new one.
    EXPECT_EQ(last.st_ino, first.st_ino);
    std::vector<EntryRecord> entries = ParseEntryIndex(FileBytes());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].offset, 10u);
    EXPECT_EQ(entries[2].offset, 20u);
    // Save also takes over what it found on disk, so positions held by a caller can move: Id(2)
    // was at position 1 in this holder and is at 2 now.
    EXPECT_EQ(other.Count(), 3u);
    EXPECT_EQ(other.Offset(other.IndexOf(Id(1))), 10u);
}

// A holder that keeps appending after another program replaced the file (an
// id changed in place leaves its size as it was) writes into the new file,
// not into the one it appended to before.
TEST_F(xEntryIDTest, AppendsFollowAFileReplacedByAnotherHolder) {
    {
        xEntryID seed(u"smsBackup", u"Messages.ndx");
        seed.AddID(Id(0), 0);
    }
    xEntryID one(u"smsBackup", u"Messages.ndx");
    one.AddID(Id(1), 1);
    one.Save();
    {
        xEntryID other(u"smsBackup", u"Messages.ndx");
        // The id change is written when this scope ends and replaces the file. It still has two
        // records, 48 bytes, so its size cannot tell the first holder that anything changed.
        other.UpdateID(Id(0), Id(5));
    }
    one.AddID(Id(2), 2);
    one.Save();
    std::vector<EntryRecord> entries = ParseEntryIndex(FileBytes());
    ASSERT_EQ(entries.size(), 3u);
    // The 16 bytes of an id alone parse as one record, which turns Id(5) into the type of the id
    // field for the comparison.
    EXPECT_EQ(entries[0].id, ParseEntryIndex(Id(5)).at(0).id);
    EXPECT_EQ(entries[2].offset, 2u);
}

TEST_F(xEntryIDTest, CapacityIsTenThousandEntries) {
    xEntryID index(u"smsBackup", u"Messages.ndx");
    std::vector<BYTE> id(16, 0);
    for (DWORD i = 0; i < MAX_ENTRYID; ++i) {
        // Two bytes of the counter are enough to make each id unique, as the capacity of 10000 is
        // below 65536.
        id[0] = static_cast<BYTE>(i);
        id[1] = static_cast<BYTE>(i >> 8);
        index.AddID(id, i);
    }
    // The last id added has 0 in this byte, as have the others, so this one is new and would be
    // entry 10001.
    id[2] = 1;
    EXPECT_FATAL_ERROR(index.AddID(id, 0), "MAX_ENTRYID exeed.", "xEntryID::AddID");
    index.Save();
    std::vector<BYTE> bytes = FileBytes();
    // One more whole record puts the file over the limit, which Load must report instead of
    // cutting the list short.
    bytes.resize(bytes.size() + 24, 0x55);
    WriteFileBytes(bytes);
    EXPECT_FATAL_ERROR(xEntryID(u"smsBackup", u"Messages.ndx"), "MAX_ENTRYID exeed.", "xEntryID::Load");
}

// Two holders of one list: each one's entries, id changes and marks survive
// the other's save.
TEST_F(xEntryIDTest, SavesMergeWithWhatOthersSavedMeanwhile) {
    {
        xEntryID seed(u"smsBackup", u"Messages.ndx");
        for (BYTE i = 0; i < 4; ++i) seed.AddID(Id(i), i);
    }
    {
        xEntryID first(u"smsBackup", u"Messages.ndx");
        xEntryID second(u"smsBackup", u"Messages.ndx");
        first.ClearMarks();   // a full backup...
        first.SetMark(0, 1);  // ...that saw message 0 only
        first.AddID(Id(10), 100);
        first.AddID(Id(12), 120);
        second.AddID(Id(11), 110);
        second.AddID(Id(12), 121);  // the same message archived by both
        second.UpdateID(Id(3), Id(13));
        // The order matters for the result: the second holder's entries 11 and 12 are on disk
        // first, so the first holder's save adds only Id(10) behind them and its own Id(12) with
        // offset 120 is dropped.
        second.Save();
        first.Save();
    }
    xEntryID merged(u"smsBackup", u"Messages.ndx");
    ASSERT_EQ(merged.Count(), 7u);
    std::vector<DWORD> offsets, marks;
    for (DWORD p = 0; p < merged.Count(); ++p) {
        offsets.push_back(merged.Offset(p));
        marks.push_back(merged.Mark(p));
    }
    EXPECT_EQ(offsets, (std::vector<DWORD>{0, 1, 2, 3, 110, 121, 100}));
    // The first holder's cleared marks cover the four entries it had loaded, including position 3,
    // whose id the other holder changed. Entries 110 and 121 were unknown to it when it cleared
    // the marks and keep their 1.
    EXPECT_EQ(marks, (std::vector<DWORD>{1, 0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(merged.IndexOf(Id(13)), 3u);
    EXPECT_FALSE(merged.CheckID(Id(3)));
}

// A holder that loads while another program saves sees the list before or
// after that save, never an entry cut in two.
TEST_F(xEntryIDTest, ALoadNeverSeesAnAppendHalfDone) {
    { xEntryID seed(u"smsBackup", u"Messages.ndx"); }
    // Four different non-zero bytes make a partly read offset show up as a wrong value. A record
    // cut after the offset would read mark 0 instead of 1.
    constexpr DWORD kOffset = 0x11223344;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (unsigned round = 0; round < 80; ++round) {
            xEntryID writer(u"smsBackup", u"Messages.ndx");
            for (unsigned i = 0; i < 100; ++i) {
                std::vector<BYTE> id(16, 1);
                // Round and counter together make each id unique, so 80 rounds of 100 entries give
                // 8000, below the capacity.
                std::memcpy(id.data(), &round, 4);
                std::memcpy(id.data() + 4, &i, 4);
                writer.AddID(id, kOffset);
            }
            writer.Save();
        }
        ::_exit(0);
    }
    int torn = 0;
    for (bool done = false; !done;) {
        int status = 0;
        // WNOHANG lets the reader keep loading while the child writes. The body runs once more
        // after the child has ended, so the finished file is read too.
        done = ::waitpid(child, &status, WNOHANG) == child;
        xEntryID reader(u"smsBackup", u"Messages.ndx");
        for (DWORD p = 0; p < reader.Count(); ++p) {
            if (reader.Offset(p) != kOffset || reader.Mark(p) != 1) {
                ++torn;
                break;
            }
        }
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(xEntryID(u"smsBackup", u"Messages.ndx").Count(), 8000u);
}

}  // namespace
