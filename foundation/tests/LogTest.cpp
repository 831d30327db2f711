/*
 * Checks the foundation helpers for names, times, paths, files, logging and fatal errors against a
 * test device. The fixture points the OutputDir setting at a fresh directory before each of its
 * tests, so the log and the files they create land there. Failing opens are injected by call name
 * and the waits between retries run on a test clock, so the tests can count both without real
 * delays. The last test lets FatalError really end a process, which it does in a forked child
 * whose output and exit status the parent reads.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "foundation/DataFiles.h"
#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "foundation/Settings.h"
#include "foundation/Times.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/base/FileTime.h"
#include "platform/base/SystemLog.h"
#include "platform/base/TestClock.h"
#include "platform/base/Utf.h"
#include "testsupport/TestDevice.h"

namespace {

class LogTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        CreateDirectoryW(u"\\Out", nullptr);
        SetRegistryStr(u"OutputDir", u"\\Out");
    }
    // Reads the log through its host path, past the code under test. A log that was never written
    // gives "".
    std::string LogContents() {
        std::ifstream in(platform::HostPath(u"\\Out\\Quillmoor.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// The parts are taken as UTC. The 0 after the month is the day of the week, which
// SystemTimeToFileTime ignores.
FILETIME TimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD millis) {
    SYSTEMTIME parts{year, month, 0, day, hour, minute, second, millis};
    FILETIME time;
    EXPECT_TRUE(SystemTimeToFileTime(&parts, &time));
    return time;
}

// A run may mix replaced characters with underscores already there: in "1. Á" the dot and the
// blank both become "_" and leave one, and "__..__" shrinks to a single "_".
TEST(CleanFileName, KeepsTheAlphabetAndCollapsesRuns) {
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"Hello, world!", u"Hello_world_"},
        {u"a  b", u"a_b"},
        {u"Kovács_Éva", u"Kovács_Éva"},
        {u"1. Árvíztűrő tükörfúrógép", u"1_Árvíztűrő_tükörfúrógép"},
        {u"x@y.hu", u"x@y_hu"},
        {u"__..__", u"_"},
        {u"ñ", u"_"},
    };
    for (Case& c : cases) {
        std::u16string text = c.in;
        CleanFileName(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(FileTimes, FormatAndTruncate) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(FormatFileTime(FILETIME{}, 1), u"");
    FILETIME time = TimeOf(2024, 3, 9, 7, 5, 2, 5);
    // 5 milliseconds print as "05", while 123 below keeps its three digits.
    EXPECT_EQ(FormatFileTime(time, 1), u"2024.03.09 07:05:02:05");
    EXPECT_EQ(FormatFileTime(TimeOf(2024, 3, 9, 7, 5, 2, 123), 1), u"2024.03.09 07:05:02:123");
    EXPECT_EQ(FormatFileTime(time, 0), u"2024.03.09");

    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // Central European summer time is two hours ahead of UTC, so 23:30 on 1 July becomes 01:30 on
    // 2 July: the date must be converted along with the hour.
    EXPECT_EQ(FormatFileTime(TimeOf(2024, 7, 1, 23, 30, 0, 0), 1), u"2024.07.02 01:30:00:00");
    ::setenv("TZ", "UTC", 1);
    ::tzset();

    struct Case {
        int n;
        FILETIME expected;
    } cases[] = {
        {0, TimeOf(2024, 3, 9, 7, 5, 2, 5)}, {1, TimeOf(2024, 3, 9, 7, 5, 2, 0)},
        {2, TimeOf(2024, 3, 9, 7, 5, 0, 0)}, {4, TimeOf(2024, 3, 9, 0, 0, 0, 0)},
        {7, TimeOf(2001, 1, 1, 0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // TruncateFileTime changes its argument, so each case starts from a fresh copy of the full
        // time.
        FILETIME truncated = time;
        TruncateFileTime(truncated, c.n);
        EXPECT_EQ(platform::FileTimeToTicks(truncated), platform::FileTimeToTicks(c.expected)) << c.n;
    }
}

TEST_F(LogTest, CreateDirIsQuietForAnExistingDirectoryAndFatalWithoutParent) {
    MyCreateDir(u"\\Out", u"Settings", u"");
    MyCreateDir(u"\\Out", u"Settings", u"");
    EXPECT_EQ(GetFileAttributesW(u"\\Out\\Settings"), FILE_ATTRIBUTE_DIRECTORY);
    // Only the last directory is created, so the missing parent "No" makes this call fail.
    EXPECT_FATAL_ERROR(MyCreateDir(u"\\Out", u"No", u"Child"), "CreateDirectoryW failed.", "MyCreateDir");
    // The log holds this one path, which also shows that the repeated call for the existing
    // directory logged nothing.
    EXPECT_EQ(LogContents(), "\\Out\\No\\Child\n");
}

TEST_F(LogTest, EmptyPartsAreLeftOutWithTheirSeparator) {
    MyCreateDir(u"\\Out", u"", u"Two");
    EXPECT_EQ(GetFileAttributesW(u"\\Out\\Two"), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(MyCreateFile(u"\\Out", u"", u"Two", u"a.txt", u"w"));
    EXPECT_EQ(CountTxtFiles(u"\\Out", u"Two", u""), 1u);
    EXPECT_EQ(CountTxtFiles(u"\\Out", u"Missing", u""), 0u);
}

TEST_F(LogTest, PathsOfTwoHundredFiftyCharactersAreRefused) {
    // With "\Out" and two separators this gives 4 + 1 + 240 + 1 + 9 = 255 characters. For
    // MyCreateFile the directory alone has 245 and would fit; the file name brings it to 254.
    std::u16string longPart(240, u'p');
    EXPECT_FATAL_ERROR(MyCreateDir(u"\\Out", longPart, u"123456789"), "Path too long.", "MyCreateDir");
    EXPECT_FATAL_ERROR(MyCreateFile(u"\\Out", longPart, u"", u"name.txt", u"w"), "Path too long.", "MyCreateFile");
    EXPECT_FATAL_ERROR(CountTxtFiles(u"\\Out", longPart, u"123456789"), "Path too long.", "CountTxtFiles");
    // 249 characters are still a path.
    std::u16string fits(249 - 5, u'q');
    // 4 + 1 + 244 = 249 characters, which with the terminator just fill LEN_PATH.
    EXPECT_EQ(JoinPath(u"\\Out", fits.substr(0, 249 - 5), u"", u"x").size(), 249u);
}

TEST_F(LogTest, CreateFileRetriesWhileTheOpenFails) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    // The first two opens fail and the third succeeds, hence three calls with two waits between
    // them.
    platform::FailCall("_wfopen", 0, 2);
    ASSERT_TRUE(MyCreateFile(u"\\Out", u"", u"", u"data.bin", u"wb"));
    EXPECT_EQ(platform::CallCount("_wfopen"), 3u);
    EXPECT_EQ(clock.WaitLengths(), std::vector(2, std::chrono::milliseconds(500)));
}

TEST_F(LogTest, CreateFileGivesUpAfterSixRetries) {
    // The file must exist, because a reading mode gives up at once on a missing one and would
    // never reach the retries.
    ASSERT_TRUE(MyCreateFile(u"\\Out", u"", u"", u"held.txt", u"w"));
    // Restarts the call count as well, so that the open above is not counted among the 7: one
    // first try and 6 retries.
    platform::ClearFailures();
    platform::FailCall("_wfopen", 0, platform::kForever);  // held by another program throughout
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    EXPECT_EQ(MyCreateFile(u"\\Out", u"", u"", u"held.txt", u"r"), nullptr);
    EXPECT_EQ(platform::CallCount("_wfopen"), 7u);
    EXPECT_EQ(clock.WaitLengths(), std::vector(6, std::chrono::milliseconds(500)));
}

TEST_F(LogTest, CreateFileDoesNotWaitForAFileThatDoesNotExist) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    for (std::u16string_view mode : {u"r", u"rb", u"r+", u"rb+"}) {
        for (std::u16string_view folder : {u"", u"NoSuchFolder"}) {
            // Each combination counts its opens from zero; a single open means that no retry took
            // place.
            platform::ClearFailures();
            EXPECT_EQ(MyCreateFile(u"\\Out", folder, u"", u"missing.txt", mode), nullptr);
            EXPECT_EQ(platform::CallCount("_wfopen"), 1u) << std::string(mode.begin(), mode.end());
        }
    }
    EXPECT_TRUE(clock.WaitLengths().empty());
}

TEST_F(LogTest, UnwritableLogLosesTheEntryQuietly) {
    // This directory is never created, so the log file cannot be opened.
    SetRegistryStr(u"OutputDir", u"\\Nowhere");
    LogText(u"lost");
    EXPECT_EQ(GetFileAttributesW(u"\\Nowhere\\Quillmoor.log"), INVALID_FILE_ATTRIBUTES);
}

TEST(FatalError, DefaultReportGoesToStandardErrorAndTheSystemLogAndEndsWithExitCodeZero) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // FatalError does not return, so the child never runs the parent's part below.
    if (child == 0) {
        ::dup2(pipeEnds[1], 2);
        // The system log's entry joins the standard error stream, after the
        // report written there, so that the parent reads both in order.
        platform::SetSystemLogWriter([](std::string_view programName, std::u16string_view text) {
            std::string entry = "system log " + std::string(programName) + ": " + platform::ToUtf8(text) + "\n";
            std::fwrite(entry.data(), 1, entry.size(), stderr);
        });
        // An empty handler restores the default report, which is what this test is about.
        SetFatalErrorHandler({});
        FatalError(u"OpenEntry failed.", u"xStore::OpenFolder");
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[256];
    // Reading ends when the last write end is closed: the parent has closed its own, and the
    // child's go when it exits. Waiting for the child only afterwards keeps it from blocking on a
    // full pipe.
    for (ssize_t size; (size = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size);
    ::close(pipeEnds[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so this must hold before the code is compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report,
              "xStore::OpenFolder: OpenEntry failed.\n"
              "system log quillmoor: xStore::OpenFolder: OpenEntry failed.\n");
}

}  // namespace
