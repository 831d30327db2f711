/*
 * Builds a fixed column of labels above a single OK button and sizes the dialog once the column is
 * complete. The window is assembled in the constructor, and its version line takes its text from
 * ProgramVersion.
 */
#include "organizer/ui/AboutBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "organizer/ui/IconPictures.h"
#include "organizer/ui/ScreenFit.h"

// QUILL_VERSION has to expand to a string literal, since QStringLiteral builds the string at
// compile time.
QString ProgramVersion() { return QStringLiteral(QUILL_VERSION); }

AboutBox::AboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About Quillmoor"));
    auto* layout = new QVBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setPixmap(ProgramLogo(96, devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QStringLiteral("<h2>Quillmoor</h2>"), this);
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(ProgramVersion()), this);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    auto* summary = new QLabel(QStringLiteral("Rule-based organizer for your text messages"), this);
    summary->setAlignment(Qt::AlignCenter);
    summary->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addStretch();
    layout->addWidget(logo);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(summary);
    layout->addStretch();
    layout->addWidget(buttons);
    // Comes last because sizeHint is computed from the layout, which must already hold its
    // widgets.
    FitToScreen(*this, sizeHint());
}
