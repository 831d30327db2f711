// The About box: the program's logo, its name and its version; OK closes it.
#pragma once

#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner);
};

// The version the About box shows.
QString ProgramVersion();
