// The folders that the File menu's "Export Messages..." writes out, chosen
// with check boxes in the tree of the stores the export covers (every store
// but "Hided") and their folders, without messages.
//
//   SelectionTree tree;
//   ExportFolderChoice choice(tree);
//   choice.ReadFolders();                  // on a worker thread
//   choice.Tap(item);                      // a tap on a check box
//   ExportMessagesToFile(session, file, format, choice.FoldersToExport());
//
// A checked folder stands for its own messages. A tap works as in the
// message selection: the item and everything below it become checked (from
// unchecked) or unchecked (from checked or partly checked). Above the item,
// a folder that is checked stays checked, since its own messages are still
// chosen whatever happens below it, and one that is not shows partly
// checked while a folder below it is checked. (The message selection's rule,
// that a folder takes the states below it, would check a folder whose only
// subfolder the user checked, and so export messages nobody chose.) A store
// holds no messages of its own in the export: it takes the states below it,
// checked when every folder in it is.
//
// Plain C++ over a SelectionTree (not owned; it must outlive the object);
// one thread at a time: ReadFolders on a worker while the window waits, the
// rest on the view's thread.
#pragma once

#include <string>
#include <vector>

#include "organizer/SelectionTree.h"

class ExportFolderChoice {
public:
    explicit ExportFolderChoice(SelectionTree& tree) : tree_(tree) {}

    // Fills the tree with a top-level item for every store the export covers
    // and its folders below it (xTreeSelect in mode 0), all unchecked. Store
    // failures end the program as xTreeSelect::GetStores reports them.
    void ReadFolders();

    // A tap on the check box of `item` (the rule above). Returns its new state.
    DWORD Tap(TreeItem item);

    // Whether any folder is checked.
    bool AnyChosen() const;

    // What the export covers, as `quillctl export --folder` takes it: empty
    // when every item is checked (the whole: every store the export covers,
    // folders made since the tree was read included), else the path of
    // every checked folder ("SMS/Inbox/Work"), in the tree's order. Empty as
    // well when nothing is checked: ask AnyChosen first.
    std::vector<std::u16string> FoldersToExport() const;

    SelectionTree& Tree() { return tree_; }

private:
    bool EverythingChecked() const;

    SelectionTree& tree_;
};
