/*
 * Checks text search, conversations and the contact lookup against messages put on a test device.
 * The fixture receives three messages, sends one and hides one, then loads the contact directory,
 * which the searches need to match a typed name to messages that carry just a number. The tests
 * compare message texts in order, so they pin the sorting of the results as well as their content.
 * The last test sets up its own device and contact to check how numbers are normalized.
 */
#include "tools/messages/MessageSearch.h"

#include "tools/messages/Compose.h"
#include "tools/messages/tests/MessagesFixture.h"

namespace messagestest {
namespace {

// Keeps the order of the results, so comparing the returned list also checks how they are sorted.
std::vector<std::u16string> Texts(const std::vector<messages::FoundMessage>& found) {
    std::vector<std::u16string> texts;
    for (const auto& message : found) texts.push_back(message.summary.text);
    return texts;
}

class SearchTest : public MessagesTest {
protected:
    void SetUp() override {
        // The same number is spaced differently here, in the received messages and in the reply,
        // so a match depends on comparing digits and not the written form.
        AddContact(u"Anna", u"Kovacs", u"+36 20 123 4567");
        Receive(u"+36201234567", u"Running late");
        Receive(u"+44 7700 900", u"The PARCEL came");
        phone::EntryId hidden = Receive(u"+36201234567", u"secret parcel");
        // Moves the second parcel message to another store. Searches without the hidden flag must
        // then miss it, although its text matches "parcel".
        ASSERT_TRUE(messages::MoveMessage(session_.Get(), hidden, MakeFolder(u"Hided", u"SMS")));
        messages::Draft reply{u"+36 20 1234567", u"On my way", {}};
        ASSERT_TRUE(messages::SendDraft(session_, reply).sent);
        // Loaded last, because the directory must be read after the contact was added.
        ASSERT_TRUE(contacts_.Load());
    }
    messages::ContactDirectory contacts_;
};

TEST_F(SearchTest, FindsByTextNumberAndContactNameOutsideTheHiddenStore) {
    struct Case {
        const char16_t* query;
        std::vector<std::u16string> texts;
    };
    const Case cases[] = {
        {u"parcel", {u"The PARCEL came"}},
        {u"7700", {u"The PARCEL came"}},
        {u"+36 20 123", {u"Running late", u"On my way"}},  // a sent message by its recipient
        {u"kovacs", {u"Running late", u"On my way"}},
        {u"anna k", {u"Running late", u"On my way"}},
        {u"nobody", {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.query));
        EXPECT_EQ(Texts(messages::SearchMessages(session_.Get(), contacts_, c.query, false)), c.texts);
    }
    std::vector<messages::FoundMessage> withHidden = messages::SearchMessages(session_.Get(), contacts_, u"parcel", true);
    // Stops the test here if the count is wrong, since the next line indexes the second result.
    ASSERT_EQ(withHidden.size(), 2u);
    EXPECT_EQ(withHidden[1].folderPath, u"Hided/SMS");
}

TEST_F(SearchTest, AConversationHoldsBothWaysOldestFirstAndNoHiddenMessage) {
    std::vector<messages::FoundMessage> conversation = messages::Conversation(session_.Get(), u"+36 20 123 4567");
    EXPECT_EQ(Texts(conversation), (std::vector<std::u16string>{u"Running late", u"On my way"}));
    ASSERT_EQ(conversation.size(), 2u);
    EXPECT_FALSE(conversation[0].summary.outgoing);
    EXPECT_TRUE(conversation[1].summary.outgoing);
    EXPECT_EQ(conversation[1].folderPath, u"SMS/Sent Items");
    EXPECT_TRUE(messages::Conversation(session_.Get(), u"").empty());
}

TEST(ContactDirectoryTest, NamesNumbersWrittenAnyWay) {
    quilltest::ScopedDevice device;
    platform::ContactRecord record;
    record[platform::ContactProperty::FirstName] = u"Béla";
    record[platform::ContactProperty::HomeTelephoneNumber] = u"(06) 1-234";
    CEOID oid = 0;
    ASSERT_EQ(platform::AddContact(record, &oid), S_OK);
    messages::ContactDirectory contacts;
    ASSERT_TRUE(contacts.Load());
    EXPECT_EQ(contacts.NameFor(u"061234"), u"Béla");
    EXPECT_EQ(contacts.Shown(u"+061234"), u"+061234") << "a leading + is part of the number";
    // An upper-case beginning of the name is enough, and the accented letter is matched without
    // regard to case too. The number comes back as digits: "(06) 1-234" gives "061234".
    EXPECT_EQ(contacts.NumbersNamed(u"BÉL"), std::vector<std::u16string>{u"061234"});
    // A failed load drops the names of the earlier one, so the lookup below finds nothing where it
    // found Béla before.
    platform::FailCall("ListContacts");
    EXPECT_FALSE(contacts.Load());
    EXPECT_EQ(contacts.NameFor(u"061234"), u"");
}

}  // namespace
}  // namespace messagestest
