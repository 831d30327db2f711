// Reading and writing the small list files of the archive (the entry index,
// the folder list) whole, as they are always read and written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "foundation/OwnedFile.h"
#include "platform/base/WinTypes.h"

// Every byte of `file` from its start; a read error ends the bytes early.
// The file stays open and its position is left at the end.
std::vector<BYTE> ReadWholeFile(std::FILE* file);

// Writes `size` bytes at `data` into `file` and closes it (in every case).
// False when the write or the close failed: the file must not then replace
// the one it was written for.
bool WriteWholeAndClose(OwnedFile file, const void* data, std::size_t size);
