#include "organizer/ActionForm.h"

#include <array>

namespace {

const std::array<ActionForm, 5>& Forms() {
    static const std::array<ActionForm, 5> forms = {{
        {u"Store",
         u"Store Messages",
         {{u"Folder:", ControlKind::Line, FIELD_DETAILS1, 99, {}, u"", u"", ControlPicker::Folder},
          {u"Methods:", ControlKind::Methods, FIELD_DETAILS2, 0,
           {u"Immediately after receive", u"Move after read", u"Move after send"}, u"Immediately after receive"}},
         {{0, u"You must specify a Folder!"}}},
        {u"Reply",
         u"Reply Messages",
         {{u"Reply Text:", ControlKind::Text, FIELD_DETAILS1, 4999, {}, u""},
          {u"Reply after:", ControlKind::Line, FIELD_DETAILS2, 9, {}, u"0", u"sec"}},
         {{0, u"You must specify Reply Text!"}, {1, u"You must specify Delay!"}}},
        {u"Forward",
         u"Forward Messages",
         {{u"Forward:", ControlKind::Line, FIELD_DETAILS1, 99, {}, u""},
          {u"Methods:", ControlKind::Methods, FIELD_DETAILS2, 0,
           {u"Custom text", u"Original and Sender info", u"Original message", u"Sender information"},
           u"Original message"},
          {u"Custom text:", ControlKind::Text, FIELD_DETAILS3, 4999, {}, u""}},
         {{2, u"You must specify Custom text!", 1, u"Custom text"}, {0, u"You must specify a Forward Number!"}}},
        {u"Tone",
         u"Message Tone",
         {{u"Tone:", ControlKind::Line, FIELD_DETAILS1, 499, {}, u"", u"", ControlPicker::Tone},
          {u"Methods:", ControlKind::MethodList, FIELD_DETAILS2, 0,
           {u"Play once", u"Repat 10 times", u"Repat 2 times", u"Repat 5 times", u"Repat until read"}, u"Play once"}},
         {{0, u"You must specify a Tone!"}},
         true},
        {u"Encrypt",
         u"Encrypt Message",
         {{u"Methods:", ControlKind::Methods, FIELD_DETAILS1, 0, {u"Other encrypt", u"Reverse words"},
           u"Other encrypt"}},
         {}},
    }};
    return forms;
}

}  // namespace

const ActionForm* ActionFormOf(std::u16string_view action) {
    for (const ActionForm& form : Forms()) {
        if (form.action == action) return &form;
    }
    return nullptr;
}
