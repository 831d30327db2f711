/*
 * Checks what the application carries from one run to the next and how it lays out its panes. The
 * first test writes a state, reads it back and then makes a registry write fail, to show that a
 * state is replaced as a whole or not at all. The others check plain decisions: whether a start
 * shows the window, and which pane is visible at a given width.
 */
#include "tools/messages/MessagesState.h"

#include "platform/base/FailureInjection.h"
#include "platform/windows/Window.h"
#include "testsupport/TestDevice.h"
#include "tools/messages/PaneLayout.h"

namespace {

class MessagesStateTest : public quilltest::DeviceTest {};

TEST_F(MessagesStateTest, TheStateOfTheLastEndIsReadAtTheNextStart) {
    messages::MessagesState none = messages::ReadMessagesState();
    EXPECT_TRUE(none.folderPath.empty());
    EXPECT_FALSE(none.visible);
    messages::MessagesState written{u"SMS/Family", u"00AB", true, true};
    ASSERT_TRUE(messages::WriteMessagesState(written));
    messages::MessagesState read = messages::ReadMessagesState();
    EXPECT_EQ(read.folderPath, u"SMS/Family");
    EXPECT_EQ(read.messageId, u"00AB");
    EXPECT_TRUE(read.visible);
    EXPECT_TRUE(read.showHidden);

    // A write that fails half-way leaves the earlier state whole.
    platform::FailCall("RegSetValueExW", 1);
    // The folder and message read back below must both be the earlier ones; a mix of old and new
    // values would point to a message in the wrong folder.
    EXPECT_FALSE(messages::WriteMessagesState({u"SMS/Inbox", u"", false, false}));
    platform::ClearFailures();
    read = messages::ReadMessagesState();
    EXPECT_EQ(read.folderPath, u"SMS/Family");
    EXPECT_EQ(read.messageId, u"00AB");
}

TEST(MessagesStartTest, ABackgroundStartShowsTheWindowOnlyIfItWasShown) {
    messages::MessagesState shown;
    shown.visible = true;
    // A default state is not visible, so a hidden start stays hidden.
    EXPECT_FALSE(messages::ShowsWindowAtStart(SW_HIDE, {}));
    EXPECT_TRUE(messages::ShowsWindowAtStart(SW_HIDE, shown));
    EXPECT_TRUE(messages::ShowsWindowAtStart(SW_SHOW, {}));
}

TEST(PaneLayoutTest, NarrowScreensShowOnePaneAndBackGoesUp) {
    messages::PaneLayout layout;
    // The limit itself already counts as wide: at exactly this width the panes stand side by side.
    layout.SetWidth(messages::PaneLayout::kSideBySideWidth);
    EXPECT_TRUE(layout.Shows(messages::Pane::Folders) && layout.Shows(messages::Pane::Message));
    layout.SetWidth(360);
    // The message is opened without opening the list first, yet Back goes through the list:
    // Message, List, Folders, and then false because nothing lies above.
    layout.Open(messages::Pane::Message);
    EXPECT_TRUE(layout.Shows(messages::Pane::Message));
    EXPECT_FALSE(layout.Shows(messages::Pane::List));
    EXPECT_TRUE(layout.Back());
    EXPECT_EQ(layout.Current(), messages::Pane::List);
    EXPECT_TRUE(layout.Back());
    EXPECT_FALSE(layout.Back());
    EXPECT_EQ(layout.Current(), messages::Pane::Folders);
}

}  // namespace
