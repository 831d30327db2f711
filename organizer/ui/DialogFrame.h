// What every dialog of the rule and profile organizers shares: the phone's
// full-screen frame and the user message box captioned "Quillmoor".
#pragma once

#include <QDialog>
#include <string_view>

class QLabel;
class QVBoxLayout;

// Titles `dialog` "Quillmoor", sizes it as the phone's screen and gives it a
// vertical layout, which it returns.
QVBoxLayout* PreparePhoneDialog(QDialog& dialog, const char* objectName);

// A bold heading with a separator line under it, added to `layout`.
QLabel* AddHeading(QVBoxLayout& layout, const QString& text);

// A message box with the caption "Quillmoor", `text` and an OK button, owned
// by `owner`; returns when the user closed it.
void ShowUserMessage(QWidget* owner, std::u16string_view text);
