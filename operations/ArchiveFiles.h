// The three files of the backup archive (xBackup.h) as a backup or a restore
// holds them for its run: the index (xEntryID), the folder list (xFolder)
// and Messages.dat, opened together and written back together.
//
// Failures end the program through FatalError: "MyCreateFile failed." at
// `place` when Messages.dat cannot be opened, and the failures of the index
// and the folder list.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "foundation/OwnedFile.h"
#include "store/xEntryID.h"
#include "store/xFolder.h"

// The archive's directory under the output directory; its ReentrantLockOrFatal
// guards the writes into Messages.dat.
inline constexpr std::u16string_view ARCHIVE_DIRECTORY = u"smsBackup";

class ArchiveFiles {
public:
    // Creates the directory when missing (the organizer makes it at its
    // start, but the engine and the rule client may run before it ever did),
    // loads the index and the folder list and opens Messages.dat
    // (OpenArchiveData).
    explicit ArchiveFiles(std::u16string_view place);
    // Closes Messages.dat if Close has not; writes nothing, so that a program
    // unwinding from a FatalError leaves the index and the folder list as
    // they were.
    ~ArchiveFiles();
    ArchiveFiles(const ArchiveFiles&) = delete;
    ArchiveFiles& operator=(const ArchiveFiles&) = delete;

    // Closes Messages.dat, then writes the folder list and the index. After
    // it only the destructor may be called.
    void Close();

    xEntryID& Index() { return *index_; }
    xFolder& Folders() { return *folders_; }
    // Messages.dat, owned by this object.
    std::FILE* Data() { return data_.get(); }

private:
    std::unique_ptr<xEntryID> index_;
    std::unique_ptr<xFolder> folders_;
    OwnedFile data_;
};
