/*
 * Walks the chunks of a RIFF WAVE file and divides the data size by the byte rate. Only chunk
 * headers and the start of the format chunk are read, never the sound itself. The walk ends at the
 * data chunk, so the byte rate must have been found before it.
 */
#include "engine/WaveLength.h"

#include <cstdio>
#include <cstring>

#include "foundation/OwnedFile.h"
#include "platform/device/FileSystem.h"

namespace {

std::uint32_t Little32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::int64_t WaveLengthMs(std::u16string_view sound) {
    OwnedFile owned(_wfopen(sound, u"rb"));
    if (!owned) return 0;
    std::FILE* file = owned.get();
    unsigned char header[12];
    std::uint32_t byteRate = 0;
    // -1 means no data chunk was met, which keeps an empty one of size 0 distinct.
    std::int64_t dataSize = -1;
    if (std::fread(header, 1, sizeof header, file) == sizeof header && std::memcmp(header, "RIFF", 4) == 0 &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        unsigned char chunk[8];
        while (dataSize < 0 && std::fread(chunk, 1, sizeof chunk, file) == sizeof chunk) {
            std::uint32_t size = Little32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 12) {
                unsigned char format[12];
                if (std::fread(format, 1, sizeof format, file) != sizeof format) break;
                byteRate = Little32(format + 8);
                // What is left to skip: of a 16-byte format chunk 12 bytes are read, so 4 remain.
                size -= sizeof format;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                dataSize = size;
                break;
            }
            // Chunks are padded to an even size.
            if (std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
        }
    }
    if (byteRate == 0 || dataSize < 0) return 0;
    // Multiplying first, in 64 bits, keeps the milliseconds: 44100 bytes at 88200 a second give
    // 500.
    return dataSize * 1000 / byteRate;
}
