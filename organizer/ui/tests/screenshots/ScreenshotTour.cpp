/*
 * Walks the organizer through its windows on a test device and hands each one to a
 * ScreenshotTaker. TakeEveryScreenshot fills the device with rules, contacts, messages and tones,
 * starts the program on it, and then runs the Shoot functions one after another against the same
 * main window. Windows that do not block are passed straight to Take. Dialogs that block go
 * through TakeModal, with a predicate choosing the dialog to save. The commands really run, so a
 * later step works on whatever state the earlier ones left.
 */
#include "organizer/ui/tests/screenshots/ScreenshotTour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

#include "foundation/Mailbox.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "organizer/ActionForm.h"
#include "organizer/RuleEditing.h"
#include "organizer/ui/AboutBox.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/RuleEditorDialogs.h"
#include "organizer/ui/DirectoryPicker.h"
#include "organizer/ui/FolderPicker.h"
#include "organizer/ui/MessageFileDialogs.h"
#include "organizer/ui/MessageSelectionDialog.h"
#include "organizer/ui/SettingsDialog.h"
#include "organizer/ui/ToneChooser.h"
#include "organizer/ui/IconMenuDelegate.h"
#include "organizer/ui/IconPictures.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/tests/screenshots/ScreenshotTaker.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"

namespace {

// The pages of the icon menu with the file names they are saved under.
struct PageShot {
    DWORD page;
    const char* name;
};
// The names are more than file names: the inspector receives them too, and WindowFitTest looks for
// some of them, such as main-start, so a renamed entry has to be changed there as well.
constexpr PageShot kPages[] = {
    {0, "main-start"},        {5, "main-rules"},    {6, "main-message-commands"}, {20, "main-export"},
    {21, "main-restore"},     {22, "main-backup"},  {23, "main-unhide"},          {24, "main-hide"},
    {25, "main-store"},
};

// Message boxes of the commands, by the command that shows them.
struct BoxShot {
    DWORD command;
    const char* name;
};
// Run in this order on one device. TakeModal gets no close function for these, so each box is
// rejected once it is saved.
constexpr BoxShot kBoxes[] = {
    {IDM_STORE_BYPROFILE, "box-store-by-profile"}, {IDM_HIDE_ALL, "box-hide-all"},
    {IDM_HIDE_BYPROFILE, "box-hide-by-profile"},   {IDM_UNHIDE_ALL, "box-unhide-all"},
    {IDM_UNHIDE_NEW, "box-unhide-new"},            {IDM_BACKUP_ALL, "box-backup-all"},
    {IDM_BACKUP_BYPROFILE, "box-backup-by-profile"}, {IDM_EXPORT_ALL, "box-export-all"},
    {IDM_EXPORT_BYPROFILE, "box-export-by-profile"},
};

bool IsMessageBox(QDialog& dialog) { return qobject_cast<QMessageBox*>(&dialog) != nullptr; }

// Every picture slot, as the menu shows it and as drawn without a theme, with
// the tray icon and the logo: one sheet.
void ShootPictures(ScreenshotTaker& taker) {
    QWidget sheet;
    sheet.setWindowTitle(QStringLiteral("Pictures"));
    auto* grid = new QGridLayout(&sheet);
    for (DWORD slot = 0; slot < MENU_PICTURES; ++slot) {
        // Each slot takes two cells, one above the other, with ten slots to a line. Slot 23 is in
        // column 3, its menu picture in row 4 and its drawn one in row 5.
        for (int drawn = 0; drawn < 2; ++drawn) {
            auto* label = new QLabel(&sheet);
            label->setPixmap(drawn ? DrawnMenuPicture(slot, MENU_PICTURE_SIZE, sheet.devicePixelRatioF())
                                   : MenuPicture(slot, MENU_PICTURE_SIZE, sheet.devicePixelRatioF()));
            label->setToolTip(QString::number(slot));
            grid->addWidget(label, static_cast<int>(slot / 10) * 2 + drawn, static_cast<int>(slot % 10));
        }
    }
    auto* logo = new QLabel(&sheet);
    logo->setPixmap(ProgramLogo(96, sheet.devicePixelRatioF()));
    // Row 6 is free as long as there are at most 30 slots, since slot 29 ends in row 5. More slots
    // would overlap the logo and the tray icon.
    grid->addWidget(logo, 6, 0, 1, 3);
    auto* tray = new QLabel(&sheet);
    tray->setPixmap(ProgramIcon().pixmap(32));
    grid->addWidget(tray, 6, 3);
    // WindowFitTest skips the sheet by this name. The labels are children of the sheet and go with
    // it when the function ends.
    taker.Take(sheet, QStringLiteral("pictures"));
}

void ShootMainWindow(ScreenshotTaker& taker, MainWindow& window) {
    for (const PageShot& shot : kPages) {
        window.MenuModel().ShowPage(shot.page);
        window.MenuView().setCurrentIndex(window.MenuModel().index(1));
        taker.Take(window, QString::fromLatin1(shot.name));
    }
    // The loop ends on page 25; the start page is put back so that it is the one behind the tray
    // menu and the dialogs that follow.
    window.MenuModel().ShowPage(0);
    std::unique_ptr<QMenu> tray = window.MakeTrayMenu();
    // popup() returns at once, where exec() would wait for a choice, so the open menu can be saved
    // from here and then hidden.
    tray->popup(window.mapToGlobal(QPoint(40, 40)));
    taker.Take(*tray, QStringLiteral("tray-menu"));
    tray->hide();
}

void ShootMessageBoxes(ScreenshotTaker& taker, MainWindow& window) {
    // Without a predicate the first modal dialog to appear is taken, whatever its class.
    taker.TakeModal(QStringLiteral("about"), [&] { window.Command(IDM_ABOUT); });
    for (const BoxShot& shot : kBoxes) {
        taker.TakeModal(QString::fromLatin1(shot.name), [&] { window.Command(shot.command); }, IsMessageBox);
    }
    for (auto [command, name] : {std::pair{IDM_RESTORE_NORMAL, "restore-normal"}, {IDM_RESTORE_EXTRA, "restore-extra"}}) {
        // The question, then (after OK) the engine's answer.
        QString question = QStringLiteral("box-%1-question").arg(QLatin1String(name));
        QString answer = QStringLiteral("box-%1-answer").arg(QLatin1String(name));
        // The answer opens inside the same Command call as the question, before TakeModal returns,
        // so its catcher must already be waiting. It claims only a message box with the object
        // name "answer" and leaves the question to TakeModal's own catcher.
        quilltest::ModalCatcher answered([&](QDialog& dialog) {
            if (!IsMessageBox(dialog) || dialog.objectName() != QStringLiteral("answer")) return false;
            taker.Take(dialog, answer);
            dialog.accept();
            return true;
        });
        // Clicks OK instead of the default reject, because the command goes on to its answer only
        // after that. The box must have an Ok button, as button() gives null for one that is
        // missing.
        taker.TakeModal(question, [&] { window.Command(command); }, IsMessageBox,
                        [](QDialog& dialog) { static_cast<QMessageBox&>(dialog).button(QMessageBox::Ok)->click(); });
    }
}

// A few messages in two folders and a few tones, so the trees have something
// to show.
void FillDevice(quilltest::OrganizerTestDevice& device) {
    auto rule = [](std::vector<std::string> fields, int profiles) {
        // Pads a rule to 16 fields. The Hide rule below gives six, so ten empty ones are added,
        // and its line holds 16 bars before the profile number 2 that ends it.
        fields.resize(16);
        std::string line;
        for (const std::string& field : fields) line += field + "|";
        return line + std::to_string(profiles) + "\n";
    };
    // One rule for each action. ShootRuleDialogs names its files after the action, so a second
    // rule with the same action would overwrite the first one's picture.
    device.WriteRules(rule({"Store", "", "", "+36201110000", "AND", "", "SMS/Family", "Immediately after receive"}, 1) +
                      rule({"Tone", "", "Anna Kovacs", "", "AND", "", "\\Windows\\alarm.wav", "Repat 2 times"}, 3) +
                      rule({"Reply", "Family", "", "", "NOT", "urgent", "I am driving, I will call you back.", "30"}, 6) +
                      rule({"Forward", "", "", "+36302220000", "AND", "invoice", "+36709998888"}, 1) +
                      rule({"Encrypt", "", "", "+36401234567", "AND", ""}, 1) +
                      rule({"Hide", "", "", "+36501234567", "AND", ""}, 2) +
                      rule({"Blacklist", "", "", "+36601234567", "AND", ""}, 1));
    // The first entry spells out std::tuple so that the braced entries after it can take its type.
    for (auto [first, last, mobile, categories] :
         {std::tuple{"Anna", "Kovacs", "+36201110000", "Family"}, {"Peter", "Szabo", "+36302220000", "Work"},
          {"Eva", "Toth", "+36401234567", "Family,Friends"}}) {
        device.Run("quillphone", {"contacts", "add", "--first", first, "--last", last, "--mobile", mobile,
                                  "--categories", categories});
    }
    // Two senders in two forms each, name with number and number alone; both numbers belong to
    // contacts added above.
    for (const char* from : {"Anna Kovacs <+36201110000>", "+36201110000", "Peter <+36302220000>", "+36302220000"}) {
        device.Run("quillphone", {"receive", "--from", from, "--text", "See you at eight at the station"});
    }
    for (const char* tone : {"Windows/alarm.wav", "Windows/chime.wav", "My Documents/Tones/bell.wav", "ring.wav"}) {
        std::filesystem::path file = device.Root() / "fs" / tone;
        // std::ofstream makes no directories, so Windows and My Documents/Tones are made first.
        // ring.wav has no directory part and lands in the root of the device's file system.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "RIFF";
    }
}

// The first message below a folder, so that checking it leaves the folder
// partly checked.
QModelIndex FirstNestedMessage(const QAbstractItemModel& model, const QModelIndex& parent, int depth) {
    // Searches depth first; depth is 0 for the top-level rows and grows by one with each level.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QModelIndex index = model.index(row, 0, parent);
        // A row without children counts as a message only from the third level down. An empty
        // folder on the first two levels is passed over, not mistaken for one.
        if (model.rowCount(index) == 0 && depth >= 2) return index;
        QModelIndex found = FirstNestedMessage(model, index, depth + 1);
        if (found.isValid()) return found;
    }
    return {};
}

void ShootDialogs(ScreenshotTaker& taker, MainWindow& window) {
    // The predicate also prepares the picture: TakeModal calls it before Take, so the tree is
    // already expanded and one message checked when the dialog is grabbed. If no message is found,
    // the dialog is saved with nothing checked here.
    taker.TakeModal(QStringLiteral("selection-hide"), [&] { RunMessageSelection(&window, u"Hide"); },
                    [](QDialog& dialog) {
                        auto* selection = qobject_cast<MessageSelectionDialog*>(&dialog);
                        if (selection == nullptr) return false;
                        selection->View().expandAll();
                        QModelIndex message = FirstNestedMessage(selection->Model(), {}, 0);
                        if (message.isValid()) selection->Model().setData(message, Qt::Checked, Qt::CheckStateRole);
                        return true;
                    });
    // inherits() compares names from the meta-object, so the compiler does not check these
    // strings. Renaming a dialog class means changing its string here and in ShootRuleDialogs.
    auto isA = [](const char* className) {
        return [className](QDialog& dialog) { return dialog.inherits(className); };
    };
    taker.TakeModal(QStringLiteral("folder-picker"), [&] { RunFolderPicker(&window); }, isA("FolderPicker"));
    taker.TakeModal(QStringLiteral("export-folders"), [&] { ChooseFoldersToExport(&window); },
                    isA("ExportFolderDialog"));
    taker.TakeModal(QStringLiteral("settings"), [&] { SettingsDialog(&window).exec(); }, isA("SettingsDialog"));
    taker.TakeModal(QStringLiteral("directory-picker"), [&] { RunDirectoryPicker(&window); },
                    isA("DirectoryPicker"));
    taker.TakeModal(QStringLiteral("tone-chooser"), [&] { RunToneChooser(&window); }, isA("ToneChooser"));
}

// The profile organizer, the rule organizer with its rules, the criteria
// dialog of a new rule, and the action dialog of each kind of rule.
void ShootRuleDialogs(ScreenshotTaker& taker, MainWindow& window, OrganizerApp& app) {
    auto isA = [](const char* className) {
        return [className](QDialog& dialog) { return dialog.inherits(className); };
    };
    taker.TakeModal(QStringLiteral("profile-organizer"), [&] { window.Command(IDM_ORGANIZE_PROFILES); },
                    isA("ProfileOrganizerDialog"));
    // A global, so it is set before the command opens the dialog, and it keeps this value
    // afterwards.
    InitialRuleFilter = u"All Rules";
    taker.TakeModal(QStringLiteral("rule-organizer"), [&] { window.Command(IDM_ORGANIZE_RULES); },
                    isA("RuleOrganizerDialog"));
    RuleEditorDialogs views(&window, app);
    taker.TakeModal(QStringLiteral("rule-criteria"), [&] { EditRule(views, app.Rules(), u"Hide", NO_RULE); },
                    isA("CriteriaDialog"));
    for (DWORD position = 0; position < app.Rules().Count; ++position) {
        const std::u16string& action = app.Rules().Action[position];
        // An action without a form has no action dialog to wait for, so its rule is skipped.
        if (ActionFormOf(action) == nullptr) continue;
        // The action in lower case completes the name: Reply gives rule-action-reply, which
        // WindowFitTest expects to see.
        QString name = QStringLiteral("rule-action-%1").arg(ToQString(action).toLower());
        taker.TakeModal(name, [&] { EditRule(views, app.Rules(), action, position); }, isA("ActionDialog"));
    }
}

}  // namespace

// False means that the program did not start or its window never appeared. A single picture that
// fails is only reported on stderr by the taker, and the result is still true.
bool TakeEveryScreenshot(ScreenshotTaker& taker) {
    // Declared before the program so that it is destroyed after it, and filled before Start() so
    // that the program comes up with the data in place.
    quilltest::OrganizerTestDevice device;
    FillDevice(device);
    OrganizerProgram program(StandardDialogs());
    if (!program.Start()) return false;
    if (!QTest::qWaitForWindowExposed(program.Window())) return false;
    ShootPictures(taker);
    ShootMainWindow(taker, *program.Window());
    ShootMessageBoxes(taker, *program.Window());
    ShootDialogs(taker, *program.Window());
    ShootRuleDialogs(taker, *program.Window(), program.App());
    program.End();
    return true;
}
