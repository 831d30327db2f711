// The rule editors driven without dialogs: EditRule's flow through the
// criteria and action editors, their checks and messages, the fields they
// write and keep, the method boxes, the descriptions and the contact boxes.
#include <gtest/gtest.h>

#include "organizer/ContactChoices.h"
#include "organizer/EditorInput.h"
#include "organizer/RuleDescription.h"
#include "organizer/tests/RuleEditorFixture.h"
#include "platform/base/FailureInjection.h"
#include "testsupport/FakeEngine.h"
#include "platform/device/ShellJournal.h"
#include "platform/shell/Sound.h"
#include "testsupport/ContactReadFailures.h"

namespace {

using platform::ToUtf8;
using quilltest::ActionOk;
using quilltest::CriteriaOk;
using quilltest::RuleEditorTest;
using quilltest::ScriptedViews;

std::vector<std::string> Utf8(const std::vector<std::u16string>& texts) {
    std::vector<std::string> result;
    for (const std::u16string& text : texts) result.push_back(ToUtf8(text));
    return result;
}

TEST_F(RuleEditorTest, CriteriaOkChecksOneCriterionThenTheTexts) {
    struct Case {
        const char* name;
        CriteriaInput input;
        std::u16string message;
    } cases[] = {
        {"category and phone", {u"Family", u"", u"555", u"AND", u""}, CRITERIA_TOO_MANY},
        {"contact and category", {u"Family", u"Ann", u"", u"AND", u""}, CRITERIA_TOO_MANY},
        {"only a text", {u"", u"", u"", u"AND", u"hello"}, CRITERIA_MISSING},
        {"nothing", {u"", u"", u"", u"NOT", u""}, CRITERIA_MISSING},
        {"a bar in the text", {u"", u"", u"555", u"AND", u"a|b"}, FIELD_SEPARATOR_REFUSED},
        {"a bar in the contact", {u"", u"A|nn", u"", u"AND", u""}, FIELD_SEPARATOR_REFUSED},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditedAction = u"Hide";
        CriteriaEditor editor(*rules_, NO_RULE);
        CriteriaInput input = c.input;
        EXPECT_EQ(ToUtf8(editor.Ok(input)), ToUtf8(c.message));
        EXPECT_EQ(rules_->Count, 0u);
        EXPECT_EQ(EditedRuleIndex, NO_RULE);
    }
}

// A reply of several lines is the user's own text: taken whole, saved and
// read back whole.
TEST_F(RuleEditorTest, LineBreaksAreKeptThroughOkSaveAndLoad) {
    ScriptedViews views;
    views.criteria = {CriteriaOk({u"", u"", u"555", u"AND", u"call\nme"})};
    views.actions = {ActionOk({u"Busy.\r\nI call you\nlater", u"0"})};
    EditRule(views, *rules_, u"Reply", NO_RULE);
    ASSERT_EQ(EditedRuleIndex, 0u);
    EXPECT_EQ(Field(0, FIELD_CONTENT), "call\nme");
    EXPECT_EQ(Field(0, FIELD_DETAILS1), "Busy.\r\nI call you\nlater");
    quilltest::FakeEngine engine;
    rules_->Save();
    xRule loaded;
    ASSERT_EQ(loaded.Count, 1u);
    EXPECT_EQ(loaded.Texts(0), rules_->Texts(0));
}

TEST_F(RuleEditorTest, AllCategoryAndAllContactCountAsOneCriterion) {
    for (const CriteriaInput& input : {CriteriaInput{u"All Category", u"", u"", u"AND", u""},
                                       CriteriaInput{u"", u"All Contact", u"", u"NOT", u"x"}}) {
        ScriptedViews views;
        views.criteria = {CriteriaOk(input)};
        EditRule(views, *rules_, u"Blacklist", NO_RULE);
        ASSERT_NE(EditedRuleIndex, NO_RULE);
        EXPECT_EQ(rules_->Category[EditedRuleIndex], input.category);
        EXPECT_EQ(rules_->Contact[EditedRuleIndex], input.contact);
    }
    EXPECT_EQ(rules_->Count, 2u);
}

TEST_F(RuleEditorTest, ANewCriteriaRuleIsAddedOnOkAndNotOnCancel) {
    ScriptedViews views;
    views.criteria = {[](CriteriaEditor& editor) {
        EXPECT_EQ(ToUtf8(editor.Heading()), "Hide Messages");
        EXPECT_EQ(editor.Initial(), (CriteriaInput{u"", u"", u"", u"AND", u""}));
        CriteriaInput input{u"", u"", u"555 123", u"", u"win"};  // neither button: a new rule gets AND
        EXPECT_EQ(ToUtf8(editor.Ok(input)), "");
    }};
    EditRule(views, *rules_, u"Hide", NO_RULE);
    EXPECT_EQ(EditedRuleIndex, 0u);
    EXPECT_EQ(rules_->FileText(), "Hide|||555 123|AND|win|||||||||||0\n");

    ScriptedViews cancelling;
    EditRule(cancelling, *rules_, u"Whitelist", NO_RULE);
    EXPECT_EQ(cancelling.criteriaShown, 1);
    EXPECT_EQ(EditedRuleIndex, NO_RULE);
    EXPECT_EQ(rules_->Count, 1u);
}

TEST_F(RuleEditorTest, AFiftyFirstRuleIsRefusedAndTheEditorStays) {
    while (rules_->Count < MAX_RULE) rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
    for (const char16_t* action : {u"Hide", u"Store"}) {
        ScriptedViews views;
        views.criteria = {[](CriteriaEditor& editor) {
            CriteriaInput input{u"", u"", u"555", u"AND", u""};
            EXPECT_EQ(ToUtf8(editor.Ok(input)), ToUtf8(RULE_TABLE_FULL));
            EXPECT_EQ(EditedRuleIndex, NO_RULE);
        }};
        EditRule(views, *rules_, action, NO_RULE);
        EXPECT_EQ(views.actionsShown, 0);
        EXPECT_EQ(EditedRuleIndex, NO_RULE);
        EXPECT_EQ(rules_->Count, MAX_RULE);
    }
    // A full table still lets its rules be edited.
    ScriptedViews editing;
    editing.criteria = {CriteriaOk({u"", u"", u"777", u"AND", u""})};
    EditRule(editing, *rules_, u"Hide", 49);
    EXPECT_EQ(Field(49, FIELD_PHONE), "777");
}

TEST_F(RuleEditorTest, EditingCriteriaKeepsActionParametersAndProfiles) {
    DWORD p = rules_->AddRule({u"Store", u"", u"", u"555", u"NOT", u"x", u"SMS/Inbox/Work", u"Move after read"});
    rules_->Profiles[p] = 5;
    ScriptedViews views;
    views.actions = {[](ActionEditor& editor) {
        editor.Details();
        EXPECT_EQ(ToUtf8(editor.Description()), "Contact: Ann AND \"hi\"");
        editor.Cancel();  // an existing rule stays
    }};
    views.criteria = {[](CriteriaEditor& editor) {
        EXPECT_EQ(editor.Initial(), (CriteriaInput{u"", u"", u"555", u"NOT", u"x"}));
        CriteriaInput input{u"", u"Ann", u"", u"AND", u"hi"};
        EXPECT_EQ(ToUtf8(editor.Ok(input)), "");
    }};
    EditRule(views, *rules_, u"Store", p);
    EXPECT_EQ(EditedRuleIndex, p);
    EXPECT_FALSE(RuleIsNew);
    EXPECT_EQ(rules_->FileText(), "Store||Ann||AND|hi|SMS/Inbox/Work|Move after read|||||||||5\n");
}

TEST_F(RuleEditorTest, ANewActionRuleRunsCriteriaFirstAndCancelRemovesIt) {
    ScriptedViews criteriaCancelled;
    EditRule(criteriaCancelled, *rules_, u"Store", NO_RULE);
    EXPECT_EQ(criteriaCancelled.actionsShown, 0);
    EXPECT_EQ(EditedRuleIndex, NO_RULE);

    rules_->AddRule({u"Hide", u"", u"", u"1", u"AND"});
    ScriptedViews actionCancelled;
    actionCancelled.criteria = {CriteriaOk({u"Family", u"", u"", u"AND", u""})};
    actionCancelled.actions = {[this](ActionEditor& editor) {
        EXPECT_TRUE(RuleIsNew);
        EXPECT_EQ(rules_->Count, 2u);
        editor.Cancel();
    }};
    EditRule(actionCancelled, *rules_, u"Store", NO_RULE);
    EXPECT_EQ(EditedRuleIndex, NO_RULE);
    EXPECT_EQ(rules_->FileText(), "Hide|||1|AND||||||||||||0\n");

    ScriptedViews taken;
    taken.criteria = {CriteriaOk({u"Family", u"", u"", u"AND", u""})};
    taken.actions = {[](ActionEditor& editor) {
        EXPECT_EQ(ToUtf8(editor.Form().heading), "Store Messages");
        EXPECT_EQ(ToUtf8(editor.Description()), "Category: Family ");
        EXPECT_EQ(Utf8(editor.Initial()), (std::vector<std::string>{"", "Immediately after receive"}));
        std::vector<std::u16string> values{u"SMS/Family", u"Move after send"};
        EXPECT_EQ(ToUtf8(editor.Ok(values)), "");
    }};
    EditRule(taken, *rules_, u"Store", NO_RULE);
    EXPECT_EQ(EditedRuleIndex, 1u);
    EXPECT_EQ(rules_->FileText(),
              "Hide|||1|AND||||||||||||0\nStore|Family|||AND||SMS/Family|Move after send|||||||||0\n");
}

TEST_F(RuleEditorTest, ActionOkWritesItsParametersEmptiesTheOtherDetailsAndKeepsCriteria) {
    DWORD store = rules_->AddRule({u"Store", u"", u"Ann", u"", u"NOT", u"x", u"SMS/Old", u"Move after read",
                                   u"stale", u"", u"", u"", u"", u"", u"", u"stale too"});
    DWORD forward = rules_->AddRule({u"Forward", u"Work", u"", u"", u"AND", u"y", u"+1", u"Custom text", u"Hi"});
    ScriptedViews views;
    views.actions = {ActionOk({u"SMS/New", u"Immediately after receive"}),
                     ActionOk({u"+2", u"Sender information", u""})};
    EditRule(views, *rules_, u"Store", store);
    EditRule(views, *rules_, u"Forward", forward);
    EXPECT_EQ(rules_->FileText(),
              "Store||Ann||NOT|x|SMS/New|Immediately after receive|||||||||0\n"
              "Forward|Work|||AND|y|+2|Sender information|||||||||0\n");
}

TEST_F(RuleEditorTest, ActionOkChecksInOrderAndChangesNothingWhenItRefuses) {
    struct Case {
        const char* action;
        std::vector<std::u16string> values;
        std::u16string message;
    } cases[] = {
        {"Store", {u"", u"Move after read"}, u"You must specify a Folder!"},
        {"Reply", {u"", u""}, u"You must specify Reply Text!"},
        {"Reply", {u"Busy", u""}, u"You must specify Delay!"},
        {"Reply", {u"Busy | later", u"5"}, FIELD_SEPARATOR_REFUSED},
        {"Forward", {u"", u"Custom text", u""}, u"You must specify Custom text!"},
        {"Forward", {u"", u"Original message", u""}, u"You must specify a Forward Number!"},
        {"Forward", {u"+1", u"Custom text", u"a|b"}, FIELD_SEPARATOR_REFUSED},
        {"Tone", {u"", u"Play once"}, u"You must specify a Tone!"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + ToUtf8(c.message));
        xRule rules;
        DWORD p = rules.AddRule({platform::FromUtf8(c.action), u"", u"", u"1", u"AND"});
        const std::string before = rules.FileText();
        EditedAction = platform::FromUtf8(c.action);
        ScriptedViews views;
        ActionEditor editor(rules, views, p);
        ASSERT_TRUE(editor.Open());
        EXPECT_EQ(ToUtf8(editor.Ok(c.values)), ToUtf8(c.message));
        EXPECT_EQ(rules.FileText(), before);
    }
}

TEST_F(RuleEditorTest, ForwardTakesAnEmptyCustomTextUnlessItsMethodIsCustomText) {
    DWORD p = rules_->AddRule({u"Forward", u"", u"", u"1", u"AND"});
    ScriptedViews views;
    views.actions = {ActionOk({u"+36 1", u"Original and Sender info", u""})};
    EditRule(views, *rules_, u"Forward", p);
    EXPECT_EQ(Field(p, FIELD_DETAILS2), "Original and Sender info");
}

TEST_F(RuleEditorTest, MethodBoxesSelectTheDefaultOrTheFirstEntryBeginningWithTheStoredText) {
    struct Case {
        const char16_t* action;
        const char16_t* stored;
        const char* selected;
    } cases[] = {
        {u"Store", u"", "Immediately after receive"},
        {u"Store", u"move after s", "Move after send"},
        {u"Forward", u"", "Original message"},
        {u"Forward", u"ORIGINAL", "Original and Sender info"},
        {u"Tone", u"", "Play once"},
        {u"Tone", u"Repat 1", "Repat 10 times"},
        {u"Encrypt", u"", "Other encrypt"},
        {u"Encrypt", u"Reverse words", "Reverse words"},
        {u"Encrypt", u"Rot13", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.action) + " " + ToUtf8(c.stored));
        xRule rules;
        const ActionForm& form = *ActionFormOf(c.action);
        std::size_t box = form.controls.size() == 1 ? 0 : 1;
        RuleFields texts{c.action, u"", u"", u"1", u"AND", u""};
        texts[form.controls[box].field] = c.stored;
        DWORD p = rules.AddRule(texts);
        EditedAction = c.action;
        ScriptedViews views;
        ActionEditor editor(rules, views, p);
        ASSERT_TRUE(editor.Open());
        EXPECT_EQ(ToUtf8(editor.Initial()[box]), c.selected);
    }
}

TEST_F(RuleEditorTest, ABoxWithoutSelectionKeepsTheStoredMethod) {
    DWORD p = rules_->AddRule({u"Encrypt", u"", u"", u"1", u"AND", u"", u"Rot13"});
    ScriptedViews views;
    views.actions = {ActionOk({u""})};
    EditRule(views, *rules_, u"Encrypt", p);
    EXPECT_EQ(Field(p, FIELD_DETAILS1), "Rot13");
}

TEST_F(RuleEditorTest, ANewReplyRuleStartsWithDelayZeroAndAnExistingOneWithItsOwn) {
    ScriptedViews views;
    views.criteria = {CriteriaOk({u"", u"", u"555", u"AND", u""})};
    views.actions = {[](ActionEditor& editor) {
        EXPECT_EQ(Utf8(editor.Initial()), (std::vector<std::string>{"", "0"}));
        std::vector<std::u16string> values{u"Driving", u"30"};
        EXPECT_EQ(ToUtf8(editor.Ok(values)), "");
    }};
    EditRule(views, *rules_, u"Reply", NO_RULE);
    ScriptedViews again;
    again.actions = {[](ActionEditor& editor) {
        EXPECT_EQ(Utf8(editor.Initial()), (std::vector<std::string>{"Driving", "30"}));
        editor.Cancel();
    }};
    EditRule(again, *rules_, u"Reply", 0);
    EXPECT_EQ(rules_->FileText(), "Reply|||555|AND||Driving|30|||||||||0\n");
}

TEST_F(RuleEditorTest, TextsAreTakenUpToTheirLimits) {
    ScriptedViews views;
    const std::u16string longText(6000, u'x');
    views.criteria = {CriteriaOk({u"", u"", std::u16string(60, u'5'), u"AND", longText})};
    views.actions = {ActionOk({longText, std::u16string(12, u'1')})};
    EditRule(views, *rules_, u"Reply", NO_RULE);
    EXPECT_EQ(rules_->Phone[0].size(), LEN_PHONE);
    EXPECT_EQ(rules_->Content[0].size(), LEN_CONTENT);
    EXPECT_EQ(rules_->Details1[0].size(), 4999u);
    EXPECT_EQ(rules_->Details2[0].size(), 9u);
}

TEST_F(RuleEditorTest, AnUnknownActionOpensNothing) {
    ScriptedViews views;
    EditedRuleIndex = 7;
    EditRule(views, *rules_, u"Delete", NO_RULE);
    EXPECT_EQ(views.criteriaShown + views.actionsShown, 0);
    EXPECT_EQ(EditedRuleIndex, 7u);
    EXPECT_EQ(ToUtf8(CriteriaEditor::Heading(u"Blacklist")), "Black List");
    EXPECT_EQ(ToUtf8(CriteriaEditor::Heading(u"Tone")), "Message Tone");
}

TEST_F(RuleEditorTest, PlayAndStopGoThroughThePhonesSound) {
    ActionEditor::Play(u"\\Windows\\Alarm1.wav");
    ActionEditor::Stop();
    std::vector<std::string> sounds = platform::ReadJournalLines("sounds.jsonl");
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_NE(sounds[0].find("Alarm1.wav"), std::string::npos);
    EXPECT_NE(sounds[0].find(std::to_string(SND_FILENAME | SND_ASYNC)), std::string::npos);
    EXPECT_NE(sounds[1].find("null"), std::string::npos);
}

TEST_F(RuleEditorTest, DescribeRuleWithAndWithoutLabels) {
    struct Case {
        RuleFields texts;
        const char* labelled;
        const char* plain;
    } cases[] = {
        {{u"Hide", u"", u"Ann", u"", u"AND", u"hi"}, "Contact: Ann AND \"hi\"", "Ann AND \"hi\""},
        {{u"Hide", u"", u"", u"555", u"NOT", u""}, "Phone: 555 ", "555 "},
        {{u"Hide", u"Family", u"", u"", u"NOT", u"x"}, "Category: Family NOT \"x\"", "Family NOT \"x\""},
        {{u"Hide", u"", u"", u"", u"AND", u"only"}, "Content: \"only\"", "\"only\""},
        {{u"Hide", u"", u"", u"", u"AND", u""}, "Content: ", ""},
    };
    for (const Case& c : cases) {
        DWORD p = rules_->AddRule(c.texts);
        EXPECT_EQ(ToUtf8(DescribeRule(*rules_, p, true)), c.labelled);
        EXPECT_EQ(ToUtf8(DescribeRule(*rules_, p, false)), c.plain);
    }
}

TEST_F(RuleEditorTest, AddCategoriesSplitsAtCommasAndAddsEachNameOnce) {
    ChoiceBox box;
    AddCategories(box, u"Family, Work");
    AddCategories(box, u"Work");
    AddCategories(box, u"work,,  Friends");
    AddCategories(box, u"");
    AddCategories(box, u"");
    EXPECT_EQ(Utf8(box.Sorted()), (std::vector<std::string>{"", " Friends", "Family", "Work", "work"}));

    ChoiceBox many;
    std::u16string list;
    for (int i = 0; i < 150; ++i) list += platform::FromUtf8("c" + std::to_string(i) + ",");
    AddCategories(many, list);
    EXPECT_EQ(many.Size(), 100u);
}

TEST_F(RuleEditorTest, SelectContactNamesContactsAsTheContactsCacheDoes) {
    platform::ContactRecord full;
    full[platform::ContactProperty::Title] = u"Dr.";
    full[platform::ContactProperty::FirstName] = u"Ann";
    full[platform::ContactProperty::LastName] = u"Kovács";
    full[platform::ContactProperty::Suffix] = u"Jr.";
    full[platform::ContactProperty::Categories] = u"Work, Family";
    CEOID oid = 0;
    ASSERT_EQ(platform::AddContact(full, &oid), S_OK);
    AddContact(u"bob", u"", u"Family");
    AddContact(u"", u"", u"");
    AddContact(u"bob", u"", u"");

    EditedAction = u"Hide";
    CriteriaEditor editor(*rules_, NO_RULE);
    EXPECT_EQ(Utf8(editor.Categories().Sorted()), (std::vector<std::string>{"", "All Category", "Family", "Work"}));
    EXPECT_EQ(Utf8(editor.Contacts().Sorted()),
              (std::vector<std::string>{"", "All Contact", "bob", "bob", "Dr. Ann Kovács Jr."}));
}

TEST_F(RuleEditorTest, ContactReadFailuresEndTheProgramAtSelectContact) {
    AddContact(u"Ann", u"", u"");
    quilltest::ExpectEveryContactReadFailureEnds([&] { CriteriaEditor(*rules_, NO_RULE); }, "SelectContact");
}

}  // namespace
