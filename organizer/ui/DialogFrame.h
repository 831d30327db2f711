// What every dialog of the rule and profile organizers shares: the phone's
// full-window frame fitted to the screen, content that scrolls where it is
// taller than the screen, buttons that always stay in view, and the user
// message box captioned "Quillmoor".
#pragma once

#include <QDialog>
#include <string_view>

class QLabel;
class QLayout;
class QVBoxLayout;

// Titles `dialog` "Quillmoor", fits it to the screen (ScreenFit.h) and gives
// it a scrolling content area, whose vertical layout it returns: what goes
// into it scrolls when the screen is too small for it.
QVBoxLayout* PreparePhoneDialog(QDialog& dialog, const char* objectName);

// Puts `buttons` (OK, Cancel, Details...) under the content area of a
// dialog made by PreparePhoneDialog, outside the scrolling part, so they stay
// visible whatever the screen. The dialog takes ownership.
void AddDialogButtons(QDialog& dialog, QLayout* buttons);

// Makes `window` the active window again after a modal dialog over it
// closed, so that keys reach it: where no window manager hands the focus
// back, nothing else would, and the keyboard would reach no window.
void ActivateAgain(QWidget& window);

// A bold heading with a separator line under it, added to `layout`.
QLabel* AddHeading(QVBoxLayout& layout, const QString& text);

// A message box with the caption "Quillmoor", `text` and an OK button, owned
// by `owner`; returns when the user closed it.
void ShowUserMessage(QWidget* owner, std::u16string_view text);
