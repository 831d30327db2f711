/*
 * Shows the tones in a two-column list and passes the choice on through SelectedPath rather than a
 * return value. RunToneChooser scans first and hands the rows over; each list item carries its
 * index into rows_, by which Selected() finds the ToneRow for both Play and OK.
 */
#include "organizer/ui/ToneChooser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "organizer/OrganizerState.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/ScreenFit.h"

ToneChooser::ToneChooser(QWidget* owner, std::vector<ToneRow> rows) : QDialog(owner), rows_(std::move(rows)) {
    setObjectName(QStringLiteral("toneChooser"));
    setWindowTitle(QStringLiteral("Select Tone"));
    FitToScreen(*this, owner != nullptr ? owner->window()->size() : PHONE_WINDOW_SIZE);
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("tones"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Directory")});
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        auto* item = new QTreeWidgetItem(list_, {ToQString(rows_[row].fileName), ToQString(rows_[row].directory)});
        // The index, not the shown text, identifies the row: the same file name can occur in two
        // directories.
        item->setData(0, Qt::UserRole, static_cast<qulonglong>(row));
    }
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list_);
    play_ = new QPushButton(QStringLiteral("Play"), this);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    // Keeps Return from pressing Play or Stop while one of them has the focus.
    for (QPushButton* button : {play_, stop_}) button->setAutoDefault(false);
    auto* sound = new QHBoxLayout;
    sound->addWidget(play_);
    sound->addWidget(stop_);
    sound->addStretch();
    layout->addLayout(sound);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ToneChooser::accept);
    connect(play_, &QPushButton::clicked, this, [this] {
        if (const ToneRow* row = Selected()) PlayTone(*row);
        // The click moved the focus to the button; back in the list, the arrow keys go on to the
        // next tone.
        list_->setFocus();
    });
    connect(stop_, &QPushButton::clicked, this, [this] {
        StopTone();
        list_->setFocus();
    });
}

const ToneRow* ToneChooser::Selected() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return nullptr;
    // rows_ does not change after construction, so the stored index still fits and the returned
    // pointer holds as long as the dialog lives.
    return &rows_.at(static_cast<std::size_t>(selected.front()->data(0, Qt::UserRole).toULongLong()));
}

void ToneChooser::accept() {
    const ToneRow* row = Selected();
    SelectedPath = row != nullptr ? TonePath(*row) : std::u16string();
    QDialog::accept();
}

bool RunToneChooser(QWidget* owner) {
    std::vector<ToneRow> rows;
    // The lambda fills `rows` by reference, so the scan must be over when RunBusy returns: the
    // next line moves the rows into the chooser.
    RunBusy(owner, QStringLiteral("Looking for tones..."), [&rows] { rows = ScanTones(); });
    ToneChooser chooser(owner, std::move(rows));
    return chooser.exec() == QDialog::Accepted;
}
