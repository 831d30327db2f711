// The phone's operating-system version, as the device reports it.
#pragma once

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    DWORD dwMajorVersion = 0;
    DWORD dwMinorVersion = 0;
    DWORD dwBuildNumber = 0;
    DWORD dwPlatformId = 0;
};

// The device's system version: 4.21 unless the registry value "Version"
// ("major.minor") under HKEY_LOCAL_MACHINE "System\Version" says otherwise.
BOOL GetVersionExW(OSVERSIONINFOW* info);

#pragma GCC visibility pop
