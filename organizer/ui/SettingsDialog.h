// "Settings": the output directory that holds every data file, typed or
// picked in the directory picker. OK makes it the output directory and moves
// the data files along (ChangeOutputDir); a directory it refuses (empty, or
// in a directory that does not exist) is said in a message, the setting
// stays and so does the dialog. Cancel changes nothing.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the current output directory in the edit, which has the focus.
    explicit SettingsDialog(QWidget* owner);

    QLineEdit& DirectoryEdit() { return *edit_; }
    QPushButton& SelectFolderButton() { return *selectFolder_; }
    QPushButton& OkButton() { return *ok_; }
    QPushButton& CancelButton() { return *cancel_; }

    void accept() override;

private:
    void SelectFolder();

    QLineEdit* edit_;
    QPushButton* selectFolder_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
