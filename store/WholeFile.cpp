#include "store/WholeFile.h"

#include <sys/stat.h>

std::vector<BYTE> ReadWholeFile(std::FILE* file) {
    std::vector<BYTE> bytes;
    std::fseek(file, 0, SEEK_SET);
    // Sized by the file, so a whole small file comes in one read; a file
    // that grows meanwhile is read on to its end.
    struct stat info;
    std::size_t expected = ::fstat(::fileno(file), &info) == 0 && info.st_size > 0
                               ? static_cast<std::size_t>(info.st_size)
                               : 0;
    bytes.resize(expected + 1);
    std::size_t held = 0, got;
    while ((got = std::fread(bytes.data() + held, 1, bytes.size() - held, file)) > 0) {
        held += got;
        if (held == bytes.size()) bytes.resize(bytes.size() * 2);
    }
    bytes.resize(held);
    return bytes;
}

bool WriteWholeAndClose(OwnedFile file, const void* data, std::size_t size) {
    bool written = std::fwrite(data, 1, size, file.get()) == size;
    // A close that fails may have lost what the write left buffered.
    return CloseFile(std::move(file)) && written;
}
