// The File menu's "Import Messages..." and "Export Messages...": the entries,
// and a file imported and exported with the progress bar on a device of its own.
#include <QApplication>
#include <QTest>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "organizer/CommandIds.h"
#include "organizer/MenuBarLayout.h"
#include "organizer/MessageCommands.h"
#include "organizer/ui/MessageFileDialogs.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"

using quilltest::OrganizerTestDevice;

class MessageFilesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;

    QString Path(const char* name) const { return QString::fromStdString((device_->Root() / name).string()); }

private slots:
    void init() { device_ = std::make_unique<OrganizerTestDevice>(); }
    void cleanup() { device_.reset(); }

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
};

QTEST_MAIN(MessageFilesTest)
#include "MessageFilesTest.moc"
