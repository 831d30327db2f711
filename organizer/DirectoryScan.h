// Reading the device's directories, as the directory picker and the tone
// chooser walk them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/device/FileSystem.h"

// The names of the directories in `dir` ("" is the root directory) whose
// names do not begin with ".", in the order the file system gives them.
std::vector<std::u16string> SubdirectoriesOf(std::u16string_view dir);

// The entries of `dir` that match `pattern` ("*.wav"), in the order found.
std::vector<WIN32_FIND_DATAW> EntriesOf(std::u16string_view dir, std::u16string_view pattern);
