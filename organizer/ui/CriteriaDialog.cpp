/*
 * Lets the user edit one set of criteria and passes it to a CriteriaEditor for a decision. The
 * constructor builds the fields from the editor's heading and choices, then Show fills them from
 * its initial input. On OK, Input collects the fields into a CriteriaInput and Confirm submits it;
 * a refusal sends the same structure back through Show and displays the editor's message. Cancel
 * closes the dialog without calling the editor.
 */
#include "organizer/ui/CriteriaDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "organizer/ui/DialogFrame.h"
#include "organizer/ui/QtText.h"

namespace {

QStringList ToQStringList(const std::vector<std::u16string_view>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (std::u16string_view text : texts) list.append(ToQString(text));
    return list;
}

// An editable box whose typed text is the value; the entries only help.
QComboBox* ChoiceCombo(const ChoiceBox& choices, const char* name, int maxLength) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // Without this, pressing Enter on typed text would add it to the list of entries.
    box->setInsertPolicy(QComboBox::NoInsert);
    // A plain string list: thousands of contacts fill it at once.
    box->setModel(new QStringListModel(ToQStringList(choices.SortedViews()), box));
    // Setting the model selects its first entry, so the selection is cleared afterwards to start
    // with an empty field.
    box->setCurrentIndex(-1);
    // lineEdit() exists only in an editable box, so setEditable has to come before this.
    box->lineEdit()->setMaxLength(maxLength);
    // Bases the width on the minimum of ten characters set below, so a long contact name cannot
    // widen the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(10);
    return box;
}

QLineEdit* Edit(const char* name, int maxLength) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

}  // namespace

CriteriaDialog::CriteriaDialog(QWidget* owner, CriteriaEditor& editor) : QDialog(owner), editor_(editor) {
    QVBoxLayout* layout = PreparePhoneDialog(*this, "criteriaDialog");
    AddHeading(*layout, ToQString(editor.Heading()));
    auto* form = new QFormLayout;
    category_ = ChoiceCombo(editor.Categories(), "category", static_cast<int>(LEN_CATEGORY));
    contact_ = ChoiceCombo(editor.Contacts(), "contact", static_cast<int>(LEN_CONTACT));
    phone_ = Edit("phone", static_cast<int>(LEN_PHONE));
    form->addRow(QStringLiteral("Category:"), category_);
    form->addRow(QStringLiteral("Contact:"), contact_);
    form->addRow(QStringLiteral("Phone:"), phone_);
    layout->addLayout(form);

    auto* operators = new QHBoxLayout;
    and_ = new QRadioButton(QStringLiteral("AND"));
    and_->setObjectName(QStringLiteral("and"));
    not_ = new QRadioButton(QStringLiteral("NOT"));
    not_->setObjectName(QStringLiteral("not"));
    // The group is exclusive by default, so at most one of AND and NOT is checked; neither is
    // until Show or a click checks one.
    auto* group = new QButtonGroup(this);
    group->addButton(and_);
    group->addButton(not_);
    operators->addWidget(and_);
    operators->addWidget(not_);
    operators->addStretch();
    layout->addLayout(operators);
    auto* contentLabel = new QLabel(QStringLiteral("Message contains the following text:"));
    contentLabel->setWordWrap(true);
    layout->addWidget(contentLabel);
    content_ = Edit("content", static_cast<int>(LEN_CONTENT));
    layout->addWidget(content_);
    layout->addStretch();
    // buttonClicked reports clicks and not setChecked, so filling the dialog through Show does not
    // move the focus.
    connect(group, &QButtonGroup::buttonClicked, this, [this] { content_->setFocus(); });

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    AddDialogButtons(*this, buttons);
    connect(ok, &QPushButton::clicked, this, &CriteriaDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Show(editor.Initial());
}

// Takes the boxes' current text, so a category or contact that is not among the entries is passed
// on as typed. With neither operator checked, op is empty.
CriteriaInput CriteriaDialog::Input() const {
    std::u16string op = and_->isChecked() ? u"AND" : not_->isChecked() ? u"NOT" : u"";
    return CriteriaInput{FromQString(category_->currentText()), FromQString(contact_->currentText()),
                         FromQString(phone_->text()), op, FromQString(content_->text())};
}

void CriteriaDialog::Show(const CriteriaInput& input) {
    category_->setEditText(ToQString(input.category));
    contact_->setEditText(ToQString(input.contact));
    phone_->setText(ToQString(input.phone));
    and_->setChecked(input.op == u"AND");
    // Going from AND to NOT depends on this call: an exclusive group ignores unchecking its
    // checked button, so the line above leaves AND set until checking NOT clears it.
    not_->setChecked(input.op == u"NOT");
    content_->setText(ToQString(input.content));
}

// An empty message means the editor accepted the input. Otherwise Show runs first, so the fields
// already hold the input as Ok left it when the message opens.
void CriteriaDialog::Confirm() {
    CriteriaInput input = Input();
    const std::u16string message = editor_.Ok(input);
    if (message.empty()) {
        accept();
        return;
    }
    Show(input);
    ShowUserMessage(this, message);
}
