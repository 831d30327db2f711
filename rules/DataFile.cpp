/*
 * Reads delimited fields from a byte stream and replaces whole files by way of a temporary one.
 * The readers keep no state but the file position, so each call starts where the last one stopped.
 */
#include "rules/DataFile.h"

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"

bool AtEndOfFile(std::FILE* file) {
    // feof would not do here, since it turns true only after a read has already failed.
    int c = std::fgetc(file);
    if (c == EOF) return true;
    std::ungetc(c, file);
    return false;
}

void SkipByteOrderMark(std::FILE* file) {
    constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    // Marks are skipped while they repeat, so that what a table read from the
    // file writes back reads the same again.
    for (;;) {
        // Noted anew for each mark, so a partial match such as EF BB 41 goes back to its EF and
        // loses nothing.
        long start = std::ftell(file);
        for (unsigned char expected : kMark) {
            if (std::fgetc(file) != expected) {
                std::fseek(file, start, SEEK_SET);
                return;
            }
        }
    }
}

bool ReadDelimited(std::FILE* file, std::u16string& text, char delimiter, std::size_t capacity,
                   std::size_t* lineFeeds, bool* cut) {
    const std::size_t keep = capacity == 0 ? 0 : capacity - 1;
    // A UTF-16 unit takes at most three bytes, so this many bytes always decode
    // to more than `keep` units even when the last sequence is cut.
    const std::size_t byteLimit = 3 * keep + 4;
    std::string bytes;
    bool delimited = false;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        // Tested before line feeds are counted, so a line feed used as the delimiter is not added
        // to `lineFeeds`.
        if (c == static_cast<unsigned char>(delimiter)) {
            delimited = true;
            break;
        }
        if (c == '\n' && lineFeeds != nullptr) ++*lineFeeds;
        // Bytes past the limit are dropped but still read, which leaves the file at the start of
        // the next field.
        if (bytes.size() < byteLimit) bytes += static_cast<char>(c);
    }
    text = platform::FromUtf8(bytes);
    if (cut != nullptr) *cut = text.size() > keep;
    text.resize(platform::CutLength(text, keep));
    return delimited;
}

ReplaceResult ReplaceDataFile(std::u16string_view directory, std::u16string_view name,
                              std::string_view content) {
    std::u16string output = OutputDir();
    std::u16string temporaryName = std::u16string(name) + u".tmp";
    OwnedFile file = MyCreateFile(output, directory, u"", temporaryName, u"w");
    if (!file) return ReplaceResult::CannotCreate;

    std::u16string folder = JoinPath(output, directory, u"", u"ReplaceDataFile");
    std::u16string temporaryPath = folder + u"\\" + temporaryName;
    std::u16string finalPath = folder + u"\\" + std::u16string(name);

    bool written =
        content.empty() || std::fwrite(content.data(), 1, content.size(), file.get()) == content.size();
    // The call stands left of && so that flush and close run even after a failed write. Buffered
    // data may fail only at these steps, so all three results decide whether the old file may be
    // replaced.
    written = std::fflush(file.get()) == 0 && written;
    written = CloseFile(std::move(file)) && written;
    if (!written) {
        DeleteFileW(temporaryPath);
        return ReplaceResult::CannotWrite;
    }
    if (!ReplaceFileAtomically(temporaryPath, finalPath)) {
        DeleteFileW(temporaryPath);
        return ReplaceResult::CannotReplace;
    }
    return ReplaceResult::Replaced;
}
