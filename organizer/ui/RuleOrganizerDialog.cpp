/*
 * Shows the rules for the chosen profile and action and passes the user's edits, switches,
 * creations and deletions to the RuleOrganizer by row number. RuleRowsModel presents the
 * organizer's rows and RuleRowDelegate paints them. When the model reports changed rows,
 * FitColumns sets the column widths again. It shares the TextWidth cache with the delegate and the
 * tooltip, so a text is measured once for all three. OK and closing the window both save through
 * accept().
 */
#include "organizer/ui/RuleOrganizerDialog.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "foundation/EngineProtocol.h"
#include "organizer/OrganizerApp.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/DialogFrame.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/RuleRowDelegate.h"
#include "organizer/ui/RuleRowsModel.h"
#include "organizer/ui/ViewContextMenu.h"

// editors_ is declared before organizer_, so it exists before the callback that uses it and is
// destroyed after it. Keep that order in the class.
RuleOrganizerDialog::RuleOrganizerDialog(QWidget* owner, OrganizerApp& app)
    : QDialog(owner),
      editors_(this, app),
      organizer_(app.Rules(), app.Profiles(), [this, &app](std::u16string_view action, DWORD position) {
          EditRule(editors_, app.Rules(), action, position);
      }) {
    QVBoxLayout* layout = PreparePhoneDialog(*this, "ruleOrganizer");
    if (!organizer_.UnreadableNotice().empty()) {
        auto* notice = new QLabel(ToQString(organizer_.UnreadableNotice()));
        notice->setObjectName(QStringLiteral("unreadableLines"));
        notice->setWordWrap(true);
        notice->setFrameShape(QFrame::StyledPanel);
        layout->addWidget(notice);
    }
    auto* boxes = new QFormLayout;
    profileBox_ = new QComboBox;
    profileBox_->setObjectName(QStringLiteral("profileBox"));
    for (const ProfileEntry& entry : organizer_.ProfileEntries()) {
        profileBox_->addItem(ToQString(entry.name), static_cast<uint>(entry.profile));
    }
    profileBox_->setCurrentIndex(static_cast<int>(organizer_.SelectedProfileEntry()));
    actionBox_ = new QComboBox;
    actionBox_->setObjectName(QStringLiteral("actionBox"));
    for (const std::u16string& action : RuleOrganizer::ActionEntries()) actionBox_->addItem(ToQString(action));
    actionBox_->setCurrentIndex(static_cast<int>(organizer_.SelectedActionEntry()));
    boxes->addRow(QStringLiteral("Profile:"), profileBox_);
    boxes->addRow(QStringLiteral("Action:"), actionBox_);
    layout->addLayout(boxes);
    BuildList();
    layout->addWidget(list_, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("ok"));
    ok->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    AddDialogButtons(*this, buttons);
    connect(ok, &QPushButton::clicked, this, &RuleOrganizerDialog::accept);

    // Connected only after the boxes are filled: adding the first entry to an empty box already
    // changes its index, which would select entry 0 in the organizer before its own selection was
    // read. An index of -1 means no entry and is skipped.
    connect(profileBox_, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (entry >= 0) organizer_.SelectProfile(static_cast<std::size_t>(entry));
    });
    connect(actionBox_, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (entry >= 0) organizer_.SelectAction(static_cast<std::size_t>(entry));
    });

    menu_ = new QMenu(this);
    connect(menu_->addAction(QStringLiteral("Create Rule")), &QAction::triggered, this,
            &RuleOrganizerDialog::CreateRule);
    connect(menu_->addAction(QStringLiteral("Delete Rule")), &QAction::triggered, this,
            &RuleOrganizerDialog::DeleteRule);
    new ViewContextMenu(list_, menu_);
    // The model was filled before rowsChanged was connected, so the first fit is asked for here.
    FitColumns();
    SelectRow(0);
    list_->setFocus();
}

void RuleOrganizerDialog::SelectRow(int row) {
    const int rows = model_->rowCount();
    // Needed before the clamp, whose upper bound would be -1 without rows.
    if (rows == 0) return;
    // After deleting row 4 of five, rows 0 to 3 remain and the clamp turns 4 into 3, the new last
    // row.
    const QModelIndex index = model_->index(std::clamp(row, 0, rows - 1), 0);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(index);
}

void RuleOrganizerDialog::BuildList() {
    list_ = new QTreeView;
    list_->setObjectName(QStringLiteral("ruleList"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideRight);
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionsMovable(false);
    model_ = new RuleRowsModel(organizer_, this);
    list_->setModel(model_);
    // The delegate measures through TextWidth, so painting uses the same cached widths as the
    // column fit.
    list_->setItemDelegate(new RuleRowDelegate(list_, [this](const QString& text) { return TextWidth(text); }));
    connect(model_, &RuleRowsModel::rowsChanged, this, &RuleOrganizerDialog::FitColumns);
    connect(model_, &RuleRowsModel::checkToggled, this, [this] { checkJustToggled_ = true; });
    connect(list_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        // The view hands the mouse release to the delegate before it emits clicked, so a switched
        // check box has set the flag by now. The exchange also clears it, so the next click opens
        // the editor again.
        if (std::exchange(checkJustToggled_, false)) return;
        EditRow(index.row());
    });
    connect(list_, &QTreeView::activated, this, [this](const QModelIndex& index) { EditRow(index.row()); });
    list_->installEventFilter(this);
    // Mouse and tooltip events go to the viewport, keys to the list itself, so both need the
    // filter.
    list_->viewport()->installEventFilter(this);
}

bool RuleOrganizerDialog::eventFilter(QObject* watched, QEvent* event) {
    // Drops a flag left by a toggle that no click followed, for instance one made with the
    // keyboard; it would otherwise swallow this click.
    if (event->type() == QEvent::MouseButtonPress && watched == list_->viewport()) checkJustToggled_ = false;
    if (watched == list_->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = CutOffText(list_->indexAt(help->pos()));
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, list_->viewport());
        }
        // Handled also when there is no text to show, so the view does not look for a tooltip of
        // its own.
        return true;
    }
    if (watched != list_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Insert: CreateRule(); return true;
        case Qt::Key_Delete: DeleteRule(); return true;
        // Acts on the current row, not the selected one; SelectRow keeps the two the same.
        case Qt::Key_Space: {
            QModelIndex current = list_->currentIndex();
            if (current.isValid()) organizer_.ToggleCheck(static_cast<std::size_t>(current.row()));
            return true;
        }
        default: return QDialog::eventFilter(watched, event);
    }
}

// The editors opened through the organizer's callback are modal, so the window is activated and
// the list focused only after they have closed.
void RuleOrganizerDialog::EditRow(int row) {
    if (row < 0) return;
    organizer_.EditRow(static_cast<std::size_t>(row));
    ActivateAgain(*this);
    list_->setFocus();
}

// A non-empty message is shown and no row is selected. Otherwise EditedRuleIndex names the rule,
// and RowOfRule gives its row, or nothing when it has none in the list.
void RuleOrganizerDialog::CreateRule() {
    const std::u16string message = organizer_.CreateRule();
    if (!message.empty()) ShowUserMessage(this, message);
    if (message.empty() && EditedRuleIndex != NO_RULE) {
        if (std::optional<std::size_t> row = organizer_.RowOfRule(EditedRuleIndex)) SelectRow(static_cast<int>(*row));
    }
    ActivateAgain(*this);
    list_->setFocus();
}

void RuleOrganizerDialog::DeleteRule() {
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    // Read before the deletion, since the selection may not survive it.
    const int row = selected.first().row();
    organizer_.DeleteRow(static_cast<std::size_t>(row));
    list_->selectionModel()->clearSelection();
    // The next row takes the place of the deleted one.
    SelectRow(row);
}

// Adds up text, margins and check box just as FitColumns does. Change the two together, or
// tooltips appear on texts that fit, or stay away from texts that are cut.
QString RuleOrganizerDialog::CutOffText(const QModelIndex& index) {
    if (!index.isValid()) return {};
    const QString text = index.data(Qt::DisplayRole).toString();
    const int margin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1) + 2;
    const int checkBox = index.column() == 0 ? RuleRowDelegate::CheckRect(list_, QRect(0, 0, 0, 0)).right() + 1 : 0;
    return TextWidth(text) + margin + checkBox > list_->columnWidth(index.column()) ? text : QString();
}

// The delegate asks for this at each paint, hence the cache. It holds widths for the list's
// present font, so code that changes the font must also clear textWidths_.
int RuleOrganizerDialog::TextWidth(const QString& text) {
    auto known = textWidths_.constFind(text);
    if (known != textWidths_.constEnd()) return *known;
    const int width = list_->fontMetrics().horizontalAdvance(text);
    textWidths_.insert(text, width);
    return width;
}

// Only measures and applies; the organizer's list decides the widths from the sizes given here.
void RuleOrganizerDialog::FitColumns() {
    // The delegate's margins on both sides, and its check box with its margin.
    const int margin = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1) + 2;
    // An empty cell at 0 leaves just the margin before the box plus the box itself: with a margin
    // of 3 and a 13-pixel box it covers 3 to 15, so this is 16.
    const int checkBox = RuleRowDelegate::CheckRect(list_, QRect(0, 0, 0, 0)).right() + 1;
    ColumnSizes sizes;
    // With a style metric of 2, margin is 2 * 3 + 2 = 8. A text of 100 pixels then needs 108, or
    // 124 in column 0 with a 16-pixel check box part.
    sizes.fit = [&](std::size_t column, std::u16string_view text) {
        return TextWidth(ToQString(text)) + margin + (column == 0 ? checkBox : 0);
    };
    // 1.0 at 96 dpi, 1.5 at 144 dpi.
    sizes.scale = logicalDpiX() / 96.0;
    const std::array<int, RULE_COLUMNS> widths = organizer_.List().FitRuleColumns(sizes);
    for (int column = 0; column < static_cast<int>(RULE_COLUMNS); ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        // A width of 0 hides the column. Visibility is set on each pass, so a hidden column comes
        // back when it gets a width again.
        list_->setColumnHidden(column, width == 0);
        if (width > 0) list_->setColumnWidth(column, width);
    }
}

void RuleOrganizerDialog::accept() {
    // The save ends with "CACHE_REFRESH", which the engine may take long to
    // handle: the window keeps painting meanwhile, from the rule table,
    // which therefore changes here and not on the worker.
    const OrganizerSave save = organizer_.Ok();
    // RunBusy returns only when Write has ended, so the reference to the local `save` stays valid
    // and the dialog closes after the save.
    RunBusy(this, EngineWaitLabel(ENGINE_CMD_CACHE_REFRESH), [&save] { save.Write(); });
    QDialog::accept();
}

// Escape and the window's close button arrive here.
void RuleOrganizerDialog::reject() { accept(); }

// The filters come off first, because eventFilter uses list_ and must not be called while it is
// being deleted. The viewport belongs to the list and goes with it.
RuleOrganizerDialog::~RuleOrganizerDialog() {
    list_->viewport()->removeEventFilter(this);
    list_->removeEventFilter(this);
    delete list_;
    delete model_;
}
