// The File menu's "Import Messages..." and "Export Messages...": a file
// chooser, the work with a progress bar (BusyWork.h) and its result in a
// message box. The work itself is the interchange library's.
//
// Used from the GUI thread.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

// Chooses a file and imports it (ImportMessagesFile), then shows the result.
void RunImportMessages(QWidget* owner);
// Lets the user check the folders to export (ChooseFoldersToExport), then
// choose a file and a format (by the chooser's filter or the name's
// extension), exports and shows the result. A cancel at either step writes
// no file.
void RunExportMessages(QWidget* owner);

// Reads the stores the export covers and their folders behind the busy
// indicator and shows them with check boxes (ExportFolderDialog). Returns
// the folders as ExportFolderChoice::FoldersToExport gives them (empty: the
// whole), or none when the user cancelled.
std::optional<std::vector<std::u16string>> ChooseFoldersToExport(QWidget* owner);

// Imports `path` (its format recognised from its opening) with a progress
// bar. The engine's store watch runs on: an import makes each message whole
// in its folder, which the watch never takes for one just read or sent.
// Returns the text the box shows: "added A,
// skipped S (already there), refused R" and the first refused records with
// their lines, or why the file could not be imported.
QString ImportMessagesFile(QWidget* owner, const QString& path);
// Exports the messages of `folders` (empty: every shown store), as
// `quillctl export --folder` does, to `path` as Android XML or, for a name
// ending in ".csv", CSV, with a progress bar. Returns the text the box
// shows: "N messages exported to PATH." or why nothing was written.
QString ExportMessagesFile(QWidget* owner, const QString& path, const std::vector<std::u16string>& folders = {});
