// Icons of a program, as LoadImage gives them for the program's icon
// resources. On the device an icon is its name, which the shell's journals
// record: the program's file name, "#", the resource id, "@", the width, "x"
// and the height ("quillrun#119@16x16").
#pragma once

#include <string>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct IconImage {
    std::u16string name;
};
using HICON = const IconImage*;

// The calling program's icon `resourceId` at `width` x `height` pixels
// (LoadImage with IMAGE_ICON). The icon belongs to the platform and lives
// until the program ends; asking again gives the same icon. Thread-safe.
HICON LoadIconImage(UINT resourceId, int width, int height);

#pragma GCC visibility pop
