// The File menu's "Import Messages..." and "Export Messages...": a file
// chooser, the work with a progress bar (BusyWork.h) and its result in a
// message box. The work itself is the interchange library's.
//
// Used from the GUI thread.
#pragma once

#include <QString>
#include <QWidget>

// Chooses a file and imports it (ImportMessagesFile), then shows the result.
void RunImportMessages(QWidget* owner);
// Chooses a file and a format (by the chooser's filter or the name's
// extension) and exports every message of the shown stores, then shows the
// result.
void RunExportMessages(QWidget* owner);

// Imports `path` (its format recognised from its opening) with a progress
// bar; the engine's store watch is switched off meanwhile, as around the
// organizer's own operations. Returns the text the box shows: "added A,
// skipped S (already there), refused R" and the first refused records with
// their lines, or why the file could not be imported.
QString ImportMessagesFile(QWidget* owner, const QString& path);
// Exports to `path` as Android XML or, for a name ending in ".csv", CSV.
// Returns the text the box shows.
QString ExportMessagesFile(QWidget* owner, const QString& path);
