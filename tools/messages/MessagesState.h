// Where the messaging application was, kept on the device (the registry
// key HKEY_CURRENT_USER\Software\Quillmoor\Messages), so that a start after
// an end (the restart after a change of rule clients, a new login) opens the
// folder and message that were open, and shows its window only if it was
// shown: the restart starts it in the background.
#pragma once

#include <string>

namespace messages {

struct MessagesState {
    std::u16string folderPath;  // "" for the Inbox
    std::u16string messageId;   // hex entry id of the open message, "" for none
    bool visible = false;       // the window was shown when the state was written
    bool showHidden = false;    // the hidden messages' store was shown
};

// The state written last; the empty state when none was written or the
// registry cannot be read.
MessagesState ReadMessagesState();

// Writes the whole state; false when the registry refused it.
bool WriteMessagesState(const MessagesState& state);

// Whether a start with `showState` (Shell.h's StartupShowState) shows the
// window: a start in the background (SW_HIDE) does only when the window was
// shown before its end; any other start does.
bool ShowsWindowAtStart(int showState, const MessagesState& previous);

}  // namespace messages
