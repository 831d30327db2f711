// The folder-list reader of Folders.dat over any bytes: what it reads is
// read the same again after writing it.
#include <cstdint>
#include <cstdlib>

#include "store/xFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> paths = ParseFolderList(std::span<const BYTE>(data, size));
    std::string written = FormatFolderList(paths);
    std::vector<std::u16string> again =
        ParseFolderList(std::span<const BYTE>(reinterpret_cast<const BYTE*>(written.data()), written.size()));
    if (again != paths) std::abort();
    return 0;
}
