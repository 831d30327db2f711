// The File menu's "Import Messages..." and "Export Messages...": the entries,
// a file imported and exported with the progress bar on a device of its own,
// and the export of the folders checked in the tree, chosen with keys alone.
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "organizer/CommandIds.h"
#include "organizer/MenuBarLayout.h"
#include "organizer/MessageCommands.h"
#include "organizer/ui/ExportFolderDialog.h"
#include "organizer/ui/MessageFileDialogs.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "store/Session.h"
#include "store/xStore.h"
#include "testsupport/operations/OperationsFixture.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

namespace {

std::string ReadFile(const QString& path) {
    std::ifstream in(path.toStdString());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Presses the key `key` to the widget that has the focus.
void Key(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus != nullptr, "nothing has the focus");
    QTest::keyClick(focus, key);
}

// Waits until the dialog is active with the focus in its tree: the window
// system reports a window active a moment before Qt moves the focus into it.
bool TreeHasTheFocus(ExportFolderDialog& dialog) {
    return QTest::qWaitForWindowActive(&dialog, 20000) &&
           QTest::qWaitFor([&dialog] { return QApplication::focusWidget() == &dialog.View(); }, 20000);
}

// Moves the tree's current item with the arrow keys from the top down to
// the item labelled `label`, and taps its check box with Space.
void CheckWithKeys(QTreeView& view, const QString& label) {
    QVERIFY(QApplication::focusWidget() == &view);
    Key(Qt::Key_Home);
    for (int press = 0; press < 40 && view.currentIndex().data().toString() != label; ++press) Key(Qt::Key_Down);
    QCOMPARE(view.currentIndex().data().toString(), label);
    Key(Qt::Key_Space);
    QCOMPARE(view.currentIndex().data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
}

}  // namespace

class MessageFilesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;

    QString Path(const char* name) const { return QString::fromStdString((device_->Root() / name).string()); }

    std::unique_ptr<xStore> store_;

    // Messages in folders of two stores, with a subfolder under a folder
    // that holds messages of its own.
    void AddMessagesInFolders() {
        store_ = std::make_unique<xStore>();
        SetProgramStore(store_.get());
        IMAPISession* session = SessionLogon();
        auto add = [session](std::u16string_view folder, std::u16string text) {
            opstest::SampleMessage message;
            message.subject = std::move(text);
            message.senderName = u"Anna";
            message.senderEmail = u"+36201110000";
            opstest::AddMessage(session, folder, message);
        };
        add(u"SMS/Inbox", u"in the inbox");
        add(u"SMS/Inbox/Work", u"at work");
        add(u"SMS/Inbox/Work", u"meeting moved");
        add(u"SMS/Sent Items", u"sent before");
        add(u"SMS/Drafts", u"a draft");
        add(u"Other/Notes", u"a note");
        add(u"Hided/SMS/Inbox", u"hidden");
        SessionLogoff(session);
    }

    // Runs "Export Messages..." over `owner`: `folders` works the tree of
    // folders with keys and closes it, returning false where the keys did
    // not do what it meant; `file` answers the file chooser (false cancels
    // it). Returns the text of the result box, "" when none was shown.
    QString RunExport(QWidget& owner, const std::function<bool(ExportFolderDialog&)>& folders,
                      const std::function<bool(QFileDialog&)>& file) {
        bool worked = false;
        ModalCatcher tree([&](QDialog& dialog) {
            auto* shown = qobject_cast<ExportFolderDialog*>(&dialog);
            if (shown == nullptr) return false;
            worked = folders(*shown) && !shown->isVisible();
            if (shown->isVisible()) shown->reject();
            return true;
        });
        ModalCatcher chooser([&](QDialog& dialog) {
            auto* shown = qobject_cast<QFileDialog*>(&dialog);
            if (shown == nullptr) return false;
            // (QFileDialog's own accept, which takes the chosen name, is
            // reached through QDialog's.)
            if (file(*shown)) {
                dialog.accept();
            } else {
                dialog.reject();
            }
            return true;
        });
        QString caption, text;
        auto box = ModalCatcher::MessageBox(&caption, &text);
        RunExportMessages(&owner);
        [&] { QVERIFY2(worked, "the tree of folders did not take the keys as meant"); }();
        return text;
    }

private slots:
    void init() { device_ = std::make_unique<OrganizerTestDevice>(); }
    void cleanup() {
        if (store_) SetProgramStore(nullptr);
        store_.reset();
        device_.reset();
    }

    void theFileMenuHasBothEntries() {
        QStringList captions;
        for (const MenuBarItem& item : MenuBarMenus()[0].items) {
            if (item.kind == MenuBarItem::Kind::Command) {
                captions << QString::fromUtf16(item.caption.data(), static_cast<qsizetype>(item.caption.size()));
            }
        }
        QVERIFY(captions.contains(QStringLiteral("Import Messages...")));
        QVERIFY(captions.contains(QStringLiteral("Export Messages...")));
        QCOMPARE(LookupCommand(IDM_IMPORT_MESSAGES).kind, CommandKind::ImportMessages);
        QCOMPARE(LookupCommand(IDM_EXPORT_MESSAGES).kind, CommandKind::ExportMessages);
    }

    void aFileIsImportedOnceAndExportedBack() {
        std::ofstream(Path("in.xml").toStdString())
            << "<smses count=\"2\">\n"
               "<sms address=\"+3620111\" date=\"1000\" type=\"1\" body=\"from the old phone\" read=\"1\" />\n"
               "<sms address=\"+3620111\" date=\"2000\" type=\"9\" body=\"odd\" read=\"1\" />\n"
               "</smses>\n";
        QWidget owner;
        owner.show();
        QCOMPARE(ImportMessagesFile(&owner, Path("in.xml")),
                 QStringLiteral("added 1, skipped 0 (already there), refused 1\n"
                                "line 3: unknown type \"9\" (1 to 6 are known)"));
        QCOMPARE(ImportMessagesFile(&owner, Path("in.xml")).section('\n', 0, 0),
                 QStringLiteral("added 0, skipped 1 (already there), refused 1"));
        quilltest::ToolResult listed = device_->Run("quillphone", {"list", "SMS/Inbox"});
        QVERIFY2(listed.out.find("from the old phone") != std::string::npos, listed.out.c_str());

        QCOMPARE(ExportMessagesFile(&owner, Path("out.csv")),
                 QStringLiteral("1 messages exported to %1.").arg(Path("out.csv")));
        std::ifstream in(Path("out.csv").toStdString());
        std::stringstream text;
        text << in.rdbuf();
        QVERIFY2(text.str().find("received,+3620111,,1970-01-01T00:00:01Z,,1,from the old phone,SMS/Inbox") !=
                     std::string::npos,
                 text.str().c_str());
        std::ofstream(Path("notes.txt").toStdString()) << "just notes\n";
        QCOMPARE(ImportMessagesFile(&owner, Path("notes.txt")),
                 QStringLiteral("%1 is no Android XML, gammu backup or CSV file.").arg(Path("notes.txt")));
    }

    // Two folders of two stores checked with keys alone: the file holds
    // their three messages and nothing of the folder above the one checked.
    void theFoldersCheckedInTheTreeAreExported() {
        AddMessagesInFolders();
        QWidget owner;
        owner.show();
        QString path = Path("chosen.xml");
        QString text = RunExport(
            owner,
            [](ExportFolderDialog& dialog) {
                if (!TreeHasTheFocus(dialog)) return false;
                // The hidden messages' store is not shown: the export leaves it out.
                for (int row = 0; row < dialog.Model().rowCount(); ++row) {
                    if (dialog.Model().index(row, 0).data().toString() == QStringLiteral("Hided")) return false;
                }
                if (dialog.OkButton()->isEnabled()) return false;  // nothing checked yet
                CheckWithKeys(dialog.View(), QStringLiteral("Work"));
                CheckWithKeys(dialog.View(), QStringLiteral("Notes"));
                Key(Qt::Key_Return);  // the default button: OK
                return dialog.result() == QDialog::Accepted;
            },
            [&](QFileDialog& dialog) {
                dialog.selectFile(path);
                return true;
            });
        QCOMPARE(text, QStringLiteral("3 messages exported to %1.").arg(path));
        std::string xml = ReadFile(path);
        QVERIFY2(xml.find("<smses count=\"0000000003\"") != std::string::npos, xml.c_str());
        std::vector<std::string> bodies;
        const std::regex body("<sms [^>]*body=\"([^\"]*)\"");
        for (auto match = std::sregex_iterator(xml.begin(), xml.end(), body); match != std::sregex_iterator(); ++match) {
            bodies.push_back((*match)[1]);
        }
        std::sort(bodies.begin(), bodies.end());
        QCOMPARE(bodies, (std::vector<std::string>{"a note", "at work", "meeting moved"}));
    }

    // A cancel in the tree or in the file chooser exports nothing and
    // leaves no file, not even a part of one.
    void aCancelWritesNoFile_data() {
        QTest::addColumn<bool>("inTheTree");
        QTest::newRow("the tree, by Escape") << true;
        QTest::newRow("the file chooser") << false;
    }

    void aCancelWritesNoFile() {
        QFETCH(bool, inTheTree);
        AddMessagesInFolders();
        QWidget owner;
        owner.show();
        const std::filesystem::path directory = device_->Root() / "exports";
        std::filesystem::create_directories(directory);
        QString path = QString::fromStdString((directory / "cancelled.xml").string());
        bool askedForFile = false;
        QString text = RunExport(
            owner,
            [&](ExportFolderDialog& dialog) {
                if (!TreeHasTheFocus(dialog)) return false;
                CheckWithKeys(dialog.View(), QStringLiteral("Work"));
                Key(inTheTree ? Qt::Key_Escape : Qt::Key_Return);
                return dialog.result() == (inTheTree ? QDialog::Rejected : QDialog::Accepted);
            },
            [&](QFileDialog& dialog) {
                askedForFile = true;
                dialog.setDirectory(QString::fromStdString(directory.string()));
                dialog.selectFile(path);
                return false;
            });
        QCOMPARE(askedForFile, !inTheTree);
        QCOMPARE(text, QString());
        QVERIFY(std::filesystem::is_empty(directory));
    }
};

QTEST_MAIN(MessageFilesTest)
#include "MessageFilesTest.moc"
