/*
 * Builds the shared skeleton of the dialogs: an outer vertical layout that holds a frameless
 * scroll area, whose inner layout goes back to the caller. PreparePhoneDialog must run before
 * AddDialogButtons, which relies on that outer layout being there. The helpers for headings,
 * messages and focus work without it.
 */
#include "organizer/ui/DialogFrame.h"

#include <QApplication>
#include <QFrame>
#include <QWindow>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "organizer/ui/QtText.h"
#include "organizer/ui/ScreenFit.h"

QVBoxLayout* PreparePhoneDialog(QDialog& dialog, const char* objectName) {
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setWindowTitle(QStringLiteral("Quillmoor"));
    dialog.setModal(true);
    auto* outer = new QVBoxLayout(&dialog);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setObjectName(QStringLiteral("content"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Without this the content widget would keep its own size and not follow the viewport when the
    // dialog changes size.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    FitToScreen(dialog);
    return layout;
}

void AddDialogButtons(QDialog& dialog, QLayout* buttons) {
    // The cast holds because PreparePhoneDialog gave the dialog a QVBoxLayout. The buttons get
    // stretch 0, so the scroll area, added with stretch 1, takes the spare height.
    static_cast<QVBoxLayout*>(dialog.layout())->addLayout(buttons);
}

void ActivateAgain(QWidget& window) {
    window.activateWindow();
    // The window system may already give this window the focus while the
    // application still counts the closed dialog as active.
    if (QGuiApplication::focusWindow() == window.windowHandle() && !window.isActiveWindow()) {
        QApplication::setActiveWindow(&window);
    }
}

QLabel* AddHeading(QVBoxLayout& layout, const QString& text) {
    // Made without a parent: addWidget hands it to the widget that owns the layout.
    auto* heading = new QLabel(text);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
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
