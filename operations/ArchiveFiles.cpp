/*
 * Opens the archive's index, folder list and record file together and saves the first two on
 * Close.
 */
#include "operations/ArchiveFiles.h"

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "operations/ArchiveData.h"

ArchiveFiles::ArchiveFiles(std::u16string_view place) {
    // Comes first because Messages.dat is created inside this directory.
    MyCreateDir(OutputDir(), ARCHIVE_DIRECTORY, u"");
    index_ = std::make_unique<xEntryID>(ARCHIVE_DIRECTORY, u"Messages.ndx");
    folders_ = std::make_unique<xFolder>();
    data_ = OpenArchiveData(place);
}

ArchiveFiles::~ArchiveFiles() = default;

void ArchiveFiles::Close() {
    data_.reset();
    if (folders_) folders_->Save();
    folders_.reset();
    // Resetting each pointer after its save prevents a second save.
    if (index_) index_->Save();
    index_.reset();
}
