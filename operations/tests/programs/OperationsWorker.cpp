// A second program for the operations tests: backs up or exports every
// message of one folder path of the device, as the engine's bulk commands
// and the rule client do, and prints how many messages it added.
//
//   operations_worker backup PATH        one BeginBackup/EndBackup around all
//   operations_worker backup-each PATH   BeginBackup/EndBackup around each message
//   operations_worker export PATH        one BeginExport/EndExport around all
//   operations_worker both PATH          backup and export of each message
#include <cstdio>
#include <string>
#include <vector>

#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "platform/messaging/MapiSession.h"
#include "platform/base/Utf.h"
#include "store/Session.h"
#include "store/qMsg.h"
#include "store/xStore.h"
#include "testsupport/operations/FolderMessages.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: operations_worker backup|backup-each|export|both PATH\n");
        return 2;
    }
    std::string command = argv[1];
    std::u16string path = platform::FromUtf8(argv[2]);
    xStore store;
    SetProgramStore(&store);
    IMAPISession* session = SessionLogon();
    std::vector<std::vector<BYTE>> ids;
    {
        ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(session, path));
        ids = opstest::MessagesOf(folder.Get());
    }
    bool each = command == "backup-each";
    bool backup = command == "backup" || each || command == "both";
    bool exporting = command == "export" || command == "both";
    DWORD added = 0;
    if (backup && !each) BeginBackup(0);
    if (exporting) BeginExport();
    for (const std::vector<BYTE>& id : ids) {
        qMsg message(session, id);
        message.SetFolderPath(path);
        message.GetMAPI();
        if (each) BeginBackup(0);
        if (backup) added += BackupMessage(message);
        if (each) EndBackup();
        if (exporting) added += ExportMessage(message);
    }
    if (exporting) EndExport();
    if (backup && !each) EndBackup();
    SessionLogoff(session);
    SetProgramStore(nullptr);
    std::printf("%u\n", static_cast<unsigned>(added));
    return 0;
}
