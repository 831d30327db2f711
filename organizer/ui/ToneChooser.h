// The Tone rule editor's "Select Tone": every wave file of the device in a
// list sorted by file name, with its directory, and Play and Stop to listen.
// OK leaves the chosen file's full path in SelectedPath, or "" when no row
// is selected.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "organizer/ToneList.h"

class ToneChooser : public QDialog {
    Q_OBJECT
public:
    // Lists `rows` (as ScanTones gave them).
    ToneChooser(QWidget* owner, std::vector<ToneRow> rows);

    QTreeWidget& List() { return *list_; }
    QPushButton& PlayButton() { return *play_; }
    QPushButton& StopButton() { return *stop_; }
    QPushButton* OkButton() const { return buttons_->button(QDialogButtonBox::Ok); }

    void accept() override;

private:
    // The selected row, or null.
    const ToneRow* Selected() const;

    std::vector<ToneRow> rows_;
    QTreeWidget* list_;
    QPushButton* play_;
    QPushButton* stop_;
    QDialogButtonBox* buttons_;
};

// Opens the tone chooser over `owner`, the file system read behind the busy
// indicator. True when OK closed it (SelectedPath then holds the chosen
// path, or "" without a selection); false when it was closed otherwise,
// SelectedPath unchanged.
bool RunToneChooser(QWidget* owner);
