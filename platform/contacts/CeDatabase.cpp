/*
 * Hands out handles on the contacts database and sends change messages to the windows registered
 * through them. A registration is a row with the window's class and title, and the handle keeps
 * just the row's id. Opening adds the row, closing deletes it, and the notifier looks each window
 * up again by the two texts, dropping rows that find none.
 */
#include "platform/contacts/CeDatabase.h"

#include <utility>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/SqliteDatabase.h"

struct CeDatabaseHandle {
    std::int64_t registration = 0;  // row of notify_windows, 0 without a window
};

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Folds A to Z only, so a letter beyond ASCII has to be identical in both names.
bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

CEDBHANDLE CeOpenDatabase(CEOID* /*oid*/, const char16_t* name, CEPROPID /*propid*/, DWORD /*flags*/,
                          HWND notifyWindow) {
    if (platform::ShouldFail("CeOpenDatabase")) {
        SetLastError(static_cast<DWORD>(ERROR_GEN_FAILURE));
        return nullptr;
    }
    if (name == nullptr || !SameName(name, CONTACTS_DATABASE_NAME)) {
        SetLastError(static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        return nullptr;
    }
    platform::SqliteDatabase db;
    if (!platform::OpenContactsDatabase(db)) {
        SetLastError(static_cast<DWORD>(ERROR_GEN_FAILURE));
        return nullptr;
    }
    // Owned by the unique_ptr until release(), so the error returns below free it.
    auto handle = std::make_unique<CeDatabaseHandle>();
    if (notifyWindow != nullptr) {
        std::u16string className = GetClassNameW(notifyWindow);
        std::u16string title = GetWindowTextW(notifyWindow);
        // A window with only one of the two texts empty is still registered.
        if (className.empty() && title.empty()) {
            SetLastError(static_cast<DWORD>(ERROR_INVALID_HANDLE));
            return nullptr;
        }
        platform::SqliteStatement insert = db.Prepare("INSERT INTO notify_windows(class, title) VALUES(?1, ?2)");
        insert.Bind(1, std::u16string_view(className)).Bind(2, std::u16string_view(title));
        if (!insert.Run()) {
            SetLastError(static_cast<DWORD>(ERROR_GEN_FAILURE));
            return nullptr;
        }
        handle->registration = db.LastInsertRowId();
    }
    return handle.release();
}

BOOL CeCloseHandle(CEDBHANDLE handle) {
    if (handle == nullptr) return FALSE;
    if (platform::ShouldFail("CeCloseHandle")) return FALSE;
    // The handle is freed and TRUE returned even when the row cannot be deleted;
    // NotifyContactsWindows drops such a row once its window is no longer found.
    if (handle->registration != 0) {
        platform::SqliteDatabase db;
        if (platform::OpenContactsDatabase(db)) {
            platform::SqliteStatement remove = db.Prepare("DELETE FROM notify_windows WHERE id=?1");
            remove.Bind(1, handle->registration);
            remove.Run();
        }
    }
    delete handle;
    return TRUE;
}

namespace platform {

void NotifyContactsWindows(SqliteDatabase& db, UINT message, CEOID oid) {
    std::vector<std::pair<std::u16string, std::u16string>> windows;
    // Two handles for the same class and title make two rows but one message. The rows are read
    // before the loop deletes some, so no delete touches the table under a running SELECT.
    SqliteStatement select = db.Prepare("SELECT DISTINCT class, title FROM notify_windows");
    while (select.Step()) windows.emplace_back(select.Text16(0), select.Text16(1));

    // Deletes by both texts, not by id, so the rows that DISTINCT merged go at once.
    SqliteStatement forget = db.Prepare("DELETE FROM notify_windows WHERE class=?1 AND title=?2");
    for (const auto& [className, title] : windows) {
        HWND window = FindWindowW(className.c_str(), title.c_str());
        if (window != nullptr) {
            SendNotifyMessageW(window, message, static_cast<WPARAM>(oid), 0);
        } else {
            // The program ended without closing its database handle.
            forget.Bind(1, std::u16string_view(className)).Bind(2, std::u16string_view(title));
            forget.Run();
        }
    }
}

}  // namespace platform
