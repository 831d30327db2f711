/*
 * Fills in the built-in version first and lets a well-formed registry value replace it, so a
 * missing or unreadable value still yields success.
 */
#include "platform/device/SystemVersion.h"

#include <cstdio>
#include <string>

#include "platform/base/Utf.h"
#include "platform/device/Registry.h"

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (info == nullptr) return FALSE;
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 21;
    info->dwPlatformId = 3;  // the phone's CE platform
    std::u16string version;
    if (platform::ReadRegistryText(HKEY_LOCAL_MACHINE, u"System\\Version", u"Version", &version)) {
        std::string text = platform::ToUtf8(version);
        unsigned major = 0, minor = 0;
        // Both numbers must parse: "5.2.1" gives 5 and 2, while "5" alone keeps 4.21.
        if (std::sscanf(text.c_str(), "%u.%u", &major, &minor) == 2) {
            info->dwMajorVersion = major;
            info->dwMinorVersion = minor;
        }
    }
    return TRUE;
}
