/*
 * Brings messages in from a file and writes them out to one, with the user choosing the file and
 * reading the result in a box. Each of the two menu functions gets a path and hands it to its file
 * function, whose returned text is shown as it is, success and failure alike. The work opens its
 * own session inside the callback given to RunWithProgress and fills a report local to the caller.
 * That report is read once RunWithProgress has returned, so this code relies on the work being
 * finished by then.
 */
#include "organizer/ui/MessageFileDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "interchange/MessageExport.h"
#include "interchange/MessageImport.h"
#include "organizer/ExportFolderChoice.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/ExportFolderDialog.h"
#include "store/Session.h"

namespace {

// Limits the lines in the box, not the count: with 25 refusals the text says "refused 25" and
// lists the first 10.
constexpr int kRefusalsShown = 10;

// Lets unique_ptr close the file on every return path. unique_ptr calls no deleter for a null
// pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Progress in kilobytes, so that the bar's numbers fit its range.
unsigned Kilobytes(std::uint64_t bytes) { return static_cast<unsigned>(bytes / 1024); }

}  // namespace

QString ImportMessagesFile(QWidget* owner, const QString& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.toLocal8Bit().constData(), "rb"));
    if (!file) return QStringLiteral("%1 cannot be read.").arg(path);
    // A shorter file fills only part of the buffer, so the view given to DetectFormat is bounded
    // by `got`; the bytes carry no terminator.
    char opening[4096];
    std::size_t got = std::fread(opening, 1, sizeof opening, file.get());
    // The import reads from the same FILE. Without the rewind it would start behind the opening
    // just read and miss up to 4096 bytes.
    std::rewind(file.get());
    std::optional<interchange::ForeignFormat> format = interchange::DetectFormat(std::string_view(opening, got));
    if (!format) return QStringLiteral("%1 is no Android XML, gammu backup or CSV file.").arg(path);
    std::error_code error;
    std::uint64_t size = std::filesystem::file_size(path.toLocal8Bit().constData(), error);
    interchange::ImportReport report;
    RunWithProgress(owner, QStringLiteral("Importing messages..."), [&](const ReportProgress& progress) {
        // The engine's store watch runs on: an import makes each message
        // whole in its folder, never a change of flags alone or a move into
        // Sent Items, which are what the watch takes for a read or a send.
        ScopedSession session;
        // Progress arrives in bytes and is passed on in kilobytes: at 2,048,000 of 5,000,000 bytes
        // the bar gets 2000 of 4882. A size of 0 reports no progress, as there is no total to
        // measure against.
        report = interchange::ImportFromFile(session.Get(), file.get(), *format, [&](std::uint64_t bytes) {
            if (size > 0) progress(Kilobytes(bytes), Kilobytes(size));
        });
        session.Logoff();
    });
    QString text = QStringLiteral("added %1, skipped %2 (already there), refused %3")
                       .arg(report.added)
                       .arg(report.skipped)
                       .arg(report.refusals.size());
    for (std::size_t i = 0; i < report.refusals.size() && i < kRefusalsShown; ++i) {
        text += QStringLiteral("\n") + QString::fromStdString(interchange::RefusalText(report.refusals[i]));
    }
    return text;
}

QString ExportMessagesFile(QWidget* owner, const QString& path, const std::vector<std::u16string>& folders) {
    // The name alone decides the format: "Backup.CSV" becomes CSV, while "messages.txt" and a name
    // without an extension become Android XML.
    interchange::ExportFormat format = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                                           ? interchange::ExportFormat::kCsv
                                           : interchange::ExportFormat::kAndroidXml;
    interchange::ExportReport report;
    RunWithProgress(owner, QStringLiteral("Exporting messages..."), [&](const ReportProgress& progress) {
        ScopedSession session;
        report = interchange::ExportMessagesToFile(
            session.Get(), path.toLocal8Bit().constData(), format, folders,
            [&](std::uint64_t done, std::uint64_t total) { progress(static_cast<unsigned>(done), static_cast<unsigned>(total)); });
        session.Logoff();
    });
    if (!report.ok) return QString::fromStdString(report.error) + QStringLiteral(".");
    // arg() fills the lowest numbered marker left, so the count has to come before the path. With
    // the path last, a "%1" within a file name stays as it is.
    return QStringLiteral("%1 messages exported to %2.").arg(report.messages).arg(path);
}

void RunImportMessages(QWidget* owner) {
    QString path = QFileDialog::getOpenFileName(
        owner, QStringLiteral("Import Messages"), QString(),
        QStringLiteral("Message files (*.xml *.smsbackup *.backup *.csv);;All files (*)"));
    if (path.isEmpty()) return;
    QMessageBox::information(owner, QStringLiteral("Import Messages"), ImportMessagesFile(owner, path));
}

// The tree and the choice are declared ahead of the dialog that works on them, so they outlive it.
// The folders must be read before the dialog is built, and the answer is taken from the choice
// after OK. An empty list is a valid answer, distinct from the nullopt of a cancel.
std::optional<std::vector<std::u16string>> ChooseFoldersToExport(QWidget* owner) {
    SelectionTree tree;
    ExportFolderChoice choice(tree);
    RunBusy(owner, QStringLiteral("Reading folders..."), [&choice] { choice.ReadFolders(); });
    ExportFolderDialog dialog(owner, choice);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return choice.FoldersToExport();
}

void RunExportMessages(QWidget* owner) {
    std::optional<std::vector<std::u16string>> folders = ChooseFoldersToExport(owner);
    if (!folders) return;
    QString filter;
    QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Export Messages"),
                                                QStringLiteral("messages.xml"),
                                                QStringLiteral("Android SMS backup (*.xml);;CSV (*.csv)"), &filter);
    if (path.isEmpty()) return;
    // ExportMessagesFile sees only the path, so a CSV filter has to be carried over into the name:
    // "messages" becomes "messages.csv", and "messages.xml" becomes "messages.xml.csv".
    if (filter.startsWith(QStringLiteral("CSV")) && !path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".csv");
    }
    QMessageBox::information(owner, QStringLiteral("Export Messages"), ExportMessagesFile(owner, path, *folders));
}
