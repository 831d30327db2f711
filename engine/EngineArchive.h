// The backup archive, the export and restore as the bulk commands use them.
//
// A backup writer or an exporter exists only between the preparation and
// the clean-up of one command: the MessageArchive that OpenBackupArchive or
// OpenExportArchive returns is that writer, and destroying it is the
// clean-up (EndBackup, EndExport), which writes the archive's lists back.
#pragma once

#include <memory>

#include "engine/BulkCommands.h"
#include "platform/base/WinTypes.h"

// Restore modes of RESTORE_NORMAL and RESTORE_EXTRA.
inline constexpr DWORD RESTORE_MODE_NORMAL = 1;
inline constexpr DWORD RESTORE_MODE_EXTRA = 0;

// BeginBackup: with `clearMarks` every record of the archive's index loses
// its mark first, so that after a full walk exactly the messages present now
// are marked.
std::unique_ptr<MessageArchive> OpenBackupArchive(bool clearMarks);

// BeginExport.
std::unique_ptr<MessageArchive> OpenExportArchive();

// RestoreMessages in `mode`; returns the number of messages restored.
DWORD RunRestore(DWORD mode);
