// Message stores and folders by folder path.
//
// A folder path names a folder everywhere in the system: the store's display
// name, then the display names of the folders from the store's top of
// information store down, joined by "/" ("SMS/Inbox"; "SMS" alone is the top
// of information store of the store SMS). Opening a path creates a missing
// store and every missing folder on the way.
//
// Each program holds one xStore for its life (ProgramStore()). It caches the
// entry ids it has found, so that opening the same store or folder again
// costs one open call. The caches only grow: entries are appended, matched by
// exact comparison of the text asked for, and never removed; a cached folder
// that no longer opens is skipped and the path resolved afresh (and appended
// again). A full cache stops caching.
//
// Used from one thread at a time; no lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messaging/MapiSession.h"

// Limits of a folder path.
inline constexpr std::size_t MAX_FOLDER_PART = 100;   // parts in one path
inline constexpr std::size_t LEN_FOLDER_PART = 100;   // characters of a part, exclusive

// Cuts `path` at every "/" into its parts, in order: "/" count + 1 parts
// (empty parts included, never trimmed). More than MAX_FOLDER_PART parts ends
// the program with "MAX_FOLDER_PART exeed." and a part of LEN_FOLDER_PART or
// more characters with "LEN_FOLDER_PART exeed.", both at "SplitFolderPath".
std::vector<std::u16string> SplitFolderPath(std::u16string_view path);

// Whether `path` names a folder below a store's top that OpenFolder opens
// without ending the program: it holds a "/" (a path without one is a
// store's top, where no bulk command visits a message), at most
// MAX_FOLDER_PART parts, each shorter than LEN_FOLDER_PART characters.
// Store rules and restore use it on paths that come from files.
bool NamesFolderBelowTop(std::u16string_view path);

class xStore {
public:
    static constexpr std::size_t kFolderCacheCapacity = 1000;
    static constexpr std::size_t kStoreCacheCapacity = 100;

    xStore() = default;
    xStore(const xStore&) = delete;
    xStore& operator=(const xStore&) = delete;

    // The open store whose display name equals `name` exactly (letter case
    // counts), created with that name when there is none. Owned by the
    // caller. Ends the program through FatalError at "xStore::OpenStore" with
    // "OpenMsgStore failed.", "GetMsgStoresTable failed.",
    // "SetColumns failed.", "CreateMsgStore failed." or "GetProps failed.".
    IMsgStore* OpenStore(IMAPISession* session, std::u16string_view name);

    // The open folder of the folder path `path`, creating the store and every
    // missing folder (an empty part is an empty folder name). Owned by the
    // caller. Ends the program through FatalError at "xStore::OpenFolder"
    // with "GetProps failed.", "OpenEntry failed." or "CreateFolder failed."
    // (and as OpenStore and SplitFolderPath report).
    IMAPIFolder* OpenFolder(IMAPISession* session, std::u16string_view path);

    // Empties both caches.
    void Clear();

    std::size_t FolderCacheCount() const { return folders_.size(); }
    std::size_t StoreCacheCount() const { return stores_.size(); }

private:
    struct CacheEntry {
        std::u16string name;
        std::vector<BYTE> entryId;
    };

    IMsgStore* OpenCachedStore(IMAPISession* session, std::u16string_view name);
    IMsgStore* FindStoreInTable(IMAPISession* session, std::u16string_view name);
    IMAPIFolder* OpenCachedFolder(IMAPISession* session, std::u16string_view path);
    IMAPIFolder* OpenTopFolder(IMsgStore* store);

    std::vector<CacheEntry> folders_;
    std::vector<CacheEntry> stores_;
};

// The program's one xStore, created in BeginApp and given here; EndApp
// passes null before destroying it. Not owned.
void SetProgramStore(xStore* store);

// The store set with SetProgramStore. Without one the program ends with
// "xStore missing." at "ProgramStore".
xStore& ProgramStore();
