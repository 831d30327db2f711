#include "store/WholeFile.h"

std::vector<BYTE> ReadWholeFile(std::FILE* file) {
    std::vector<BYTE> bytes;
    std::fseek(file, 0, SEEK_SET);
    BYTE chunk[64 * 1024];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
}

bool WriteWholeAndClose(std::FILE* file, const void* data, std::size_t size) {
    bool written = std::fwrite(data, 1, size, file) == size;
    // A close that fails may have lost what the write left buffered.
    return std::fclose(file) == 0 && written;
}
