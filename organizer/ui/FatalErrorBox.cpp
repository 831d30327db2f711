#include "organizer/ui/FatalErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "foundation/FatalError.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/QtText.h"

namespace {

QPointer<QWidget> boxOwner;

void ShowBox(const QString& text, const QString& place) {
    // The program ends when the box closes: nothing may cover it or take its
    // input, not the busy indicator of the work that failed, nor another
    // modal dialog.
    WithdrawBusyIndicator();
    QMessageBox box(QMessageBox::Critical, place, text, QMessageBox::Ok, boxOwner.data());
    box.setObjectName(QStringLiteral("fatalErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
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
