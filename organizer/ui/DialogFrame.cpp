#include "organizer/ui/DialogFrame.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "organizer/ui/QtText.h"

namespace {

// Phone-like proportions, in device-independent pixels, as the main window.
constexpr QSize kPhoneSize(480, 800);

}  // namespace

QVBoxLayout* PreparePhoneDialog(QDialog& dialog, const char* objectName) {
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setWindowTitle(QStringLiteral("Quillmoor"));
    dialog.setModal(true);
    dialog.resize(kPhoneSize);
    return new QVBoxLayout(&dialog);
}

QLabel* AddHeading(QVBoxLayout& layout, const QString& text) {
    auto* heading = new QLabel(text);
    heading->setObjectName(QStringLiteral("heading"));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout.addWidget(heading);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout.addWidget(line);
    return heading;
}

void ShowUserMessage(QWidget* owner, std::u16string_view text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillmoor"), ToQString(text), QMessageBox::Ok, owner);
    box.exec();
}
