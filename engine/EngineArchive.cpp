/*
 * Wraps the program-wide backup and export in MessageArchive objects: the constructor begins the
 * work and the destructor ends it, on an early exit from the scope too. Each class forwards the
 * one call it serves and answers 0 to the other, so a walk can hold either through the same
 * interface.
 */
#include "engine/EngineArchive.h"

#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "operations/xRestore.h"

namespace {

// The program's current backup between BeginBackup and EndBackup.
class BackupArchive final : public MessageArchive {
public:
    explicit BackupArchive(bool clearMarks) { BeginBackup(clearMarks ? 1 : 0); }
    ~BackupArchive() override { EndBackup(); }
    // The `::` reaches the free function; without it the method would call itself.
    DWORD BackupMessage(qMsg& message) override { return ::BackupMessage(message); }
    DWORD ExportMessage(qMsg& /*message*/) override { return 0; }
};

// The program's current export between BeginExport and EndExport.
class ExportArchive final : public MessageArchive {
public:
    ExportArchive() { BeginExport(); }
    ~ExportArchive() override { EndExport(); }
    DWORD BackupMessage(qMsg& /*message*/) override { return 0; }
    DWORD ExportMessage(qMsg& message) override { return ::ExportMessage(message); }
};

}  // namespace

std::unique_ptr<MessageArchive> OpenBackupArchive(bool clearMarks) {
    return std::make_unique<BackupArchive>(clearMarks);
}

std::unique_ptr<MessageArchive> OpenExportArchive() { return std::make_unique<ExportArchive>(); }

DWORD RunRestore(DWORD mode) { return RestoreMessages(static_cast<int>(mode)); }
