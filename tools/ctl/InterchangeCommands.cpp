/*
 * Moves messages between a foreign file and the message stores, one function for each direction.
 * Both check the command line first, then do the work through the interchange functions inside a
 * short-lived ScopedSession, and print from the returned report once that session is logged off.
 * Import opens the file itself and hands the stream on, whereas Export passes only the path. Wrong
 * arguments are answered through UsageOf before any session is opened, so they leave the stores
 * untouched.
 */
#include "tools/ctl/InterchangeCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "foundation/FatalError.h"
#include "interchange/MessageExport.h"
#include "interchange/MessageImport.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "store/Session.h"
#include "tools/device/CommandLine.h"
#include "tools/device/ToolErrors.h"

namespace control {
namespace {

// A bad command line: what is wrong with it, when the parser said, and the
// command's usage (exit code 2).
int UsageOf(const char* usage, const std::string& error = "a bad command line") {
    return devicetools::ReportError("quillctl", error + " (usage: quillctl " + usage + ")", 2);
}

constexpr char kImportUsage[] = "import FILE [--format android-xml|gammu|csv] [--json]";
constexpr char kExportUsage[] = "export FILE --format android-xml|csv [--folder PATH ...] [--json]";

// Lets a unique_ptr own the stream, so that every early return in Import closes it. unique_ptr
// skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Asks the open descriptor rather than the path, which leaves the read position alone and measures
// the very file being imported. A failed fstat gives 0, which Import takes as "show no progress".
std::uint64_t FileSize(std::FILE* file) {
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

int Import(const Arguments& arguments) {
    devicetools::CommandLine line(arguments, {"--format"}, {"--json"}, true);
    if (!line.Valid()) return UsageOf(kImportUsage, line.Error());
    if (line.Positional().size() != 1) return UsageOf(kImportUsage, line.Positional().empty() ? "no FILE" : "one FILE only");
    std::optional<std::string> path = line.Positional().front();
    std::optional<std::string> formatWord = line.Value("--format");
    bool json = line.Has("--json");
    if (!path) return UsageOf(kImportUsage);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path->c_str(), "rb"));
    if (!file) {
        std::fprintf(stderr, "quillctl: cannot read %s\n", path->c_str());
        return 1;
    }
    // Set by one of the two branches below or the command returns, so the later uses of *format
    // rely on it holding a value. A format given by word wins outright: the file's opening is then
    // not looked at.
    std::optional<interchange::ForeignFormat> format;
    if (formatWord) {
        format = interchange::FormatFromWord(*formatWord);
        if (!format) return UsageOf(kImportUsage);
    } else {
        // A file shorter than the buffer is fine: the view is built with the count actually read,
        // so no terminator is needed.
        char opening[4096];
        std::size_t got = std::fread(opening, 1, sizeof opening, file.get());
        // The sample has moved the read position. Without going back, the import would start after
        // the first 4096 bytes, or at the end of a short file.
        std::rewind(file.get());
        format = interchange::DetectFormat(std::string_view(opening, got));
        if (!format) {
            std::fprintf(stderr, "quillctl: %s is no Android XML, gammu backup or CSV file (give --format)\n",
                         path->c_str());
            return 1;
        }
    }
    std::uint64_t size = FileSize(file.get());
    // The test for a size above 0 also protects the division in the progress callback.
    bool showProgress = ::isatty(STDERR_FILENO) == 1 && size > 0;
    auto progress = [&](std::uint64_t bytes) {
        // The carriage return makes each report overwrite the last on the same line. Multiplying
        // before dividing keeps the integer percentage: 512 of 2048 bytes gives 51200 / 2048 = 25.
        if (showProgress) std::fprintf(stderr, "\rimporting %s: %3d%%", path->c_str(), static_cast<int>(bytes * 100 / size));
    };
    // Declared outside the block so that it outlives the session, which is closed before anything
    // is printed.
    interchange::ImportReport report;
    {
        // The engine's store watch runs on: it takes a message for one just
        // read only at a change of its flags alone, and for one just sent
        // only at its move into Sent Items, and an import makes each message
        // whole in its folder. (Switched off, a kill of this command would
        // leave it off.)
        ScopedSession session;
        report = interchange::ImportFromFile(session.Get(), file.get(), *format, progress);
        session.Logoff();
    }
    // The progress text never ends its own line, so this keeps later messages from being written
    // onto it.
    if (showProgress) std::fputs("\n", stderr);
    bool complete = report.outcome == interchange::ReadOutcome::kComplete;
    // Does not return here: what was added before the reading failed is still reported below.
    if (report.outcome == interchange::ReadOutcome::kUnreadable) {
        std::fprintf(stderr, "quillctl: %s could not be read to its end\n", path->c_str());
    }
    if (json) {
        platform::Json refusals = platform::Json::array();
        for (const interchange::Refusal& refusal : report.refusals) {
            refusals.push_back({{"line", refusal.line}, {"column", refusal.column}, {"reason", refusal.reason}});
        }
        platform::Json out = {{"format", interchange::FormatWord(*format)},
                              {"added", report.added},
                              {"skipped", report.skipped},
                              {"refused", report.refusals.size()},
                              {"complete", complete},
                              {"refusals", refusals}};
        std::printf("%s\n", platform::JsonLine(out).c_str());
    } else {
        for (const interchange::Refusal& refusal : report.refusals) {
            std::printf("refused: %s\n", interchange::RefusalText(refusal).c_str());
        }
        std::printf("added %llu, skipped %llu (already there), refused %zu\n",
                    static_cast<unsigned long long>(report.added), static_cast<unsigned long long>(report.skipped),
                    report.refusals.size());
    }
    // Skipped messages do not count as failure, but a single refusal does: 40 added and 1 refused
    // still gives 1. An outcome other than kComplete raises the code only when it is kUnreadable.
    return report.refusals.empty() && report.outcome != interchange::ReadOutcome::kUnreadable ? 0 : 1;
}

int Export(const Arguments& arguments) {
    devicetools::CommandLine line(arguments, {"--format", "--folder"}, {"--json"}, true);
    if (!line.Valid()) return UsageOf(kExportUsage, line.Error());
    if (line.Positional().size() != 1) return UsageOf(kExportUsage, line.Positional().empty() ? "no FILE" : "one FILE only");
    std::optional<std::string> path = line.Positional().front();
    std::optional<interchange::ExportFormat> format;
    // An unknown word is refused here by name; a missing --format leaves the value empty and is
    // caught by the check further down.
    if (std::optional<std::string> word = line.Value("--format")) {
        format = interchange::ExportFormatFromWord(*word);
        if (!format) return UsageOf(kExportUsage, "unknown format " + *word);
    }
    // Stays empty when no --folder is given, which asks for every message of the shown stores.
    std::vector<std::u16string> folders;
    for (const std::string& folder : line.Values("--folder")) folders.push_back(platform::FromUtf8(folder));
    bool json = line.Has("--json");
    if (!path || !format) return UsageOf(kExportUsage);
    interchange::ExportReport report;
    {
        ScopedSession session;
        report = interchange::ExportMessagesToFile(session.Get(), *path, *format, folders);
        session.Logoff();
    }
    // A failed export prints only its error, so the counts appear on standard output for a
    // successful one alone.
    if (!report.ok) {
        std::fprintf(stderr, "quillctl: %s\n", report.error.c_str());
        return 1;
    }
    if (json) {
        platform::Json out = {{"messages", report.messages}, {"records", report.records}, {"file", *path}};
        std::printf("%s\n", platform::JsonLine(out).c_str());
    } else {
        std::printf("exported %llu messages (%llu records) to %s\n", static_cast<unsigned long long>(report.messages),
                    static_cast<unsigned long long>(report.records), path->c_str());
    }
    return 0;
}

}  // namespace control
