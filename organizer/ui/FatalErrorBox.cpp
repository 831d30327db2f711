#include "organizer/ui/FatalErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "foundation/FatalError.h"
#include "organizer/ui/QtText.h"

namespace {

QPointer<QWidget> boxOwner;

void ShowBox(const QString& text, const QString& place) {
    QMessageBox box(QMessageBox::Critical, place, text, QMessageBox::Ok, boxOwner.data());
    box.setObjectName(QStringLiteral("fatalErrorBox"));
    box.exec();
}

}  // namespace

void SetFatalErrorBoxOwner(QWidget* owner) { boxOwner = owner; }

void ShowFatalErrorBox(std::u16string_view text, std::u16string_view place) {
    QString shownText = ToQString(text);
    QString shownPlace = ToQString(place);
    if (QThread::currentThread() == qApp->thread()) {
        ShowBox(shownText, shownPlace);
    } else {
        QMetaObject::invokeMethod(qApp, [&] { ShowBox(shownText, shownPlace); }, Qt::BlockingQueuedConnection);
    }
}

void InstallFatalErrorBox() { SetFatalErrorHandler(&ShowFatalErrorBox); }
