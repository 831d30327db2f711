/*
 * Copies the directory hierarchy into a selection tree by recursion and turns an item back into
 * its path.
 */
#include "organizer/DirectoryTree.h"

#include <vector>

#include "organizer/DirectoryScan.h"

void FillDirectoryTree(SelectionTree& tree, std::u16string_view dir, TreeItem parent) {
    for (const std::u16string& name : SubdirectoriesOf(dir)) {
        TreeItem item = tree.InsertTreeItem(name, 0, parent, false);
        // The root's empty `dir` gives "\Tones", and the next level "\Tones\Old".
        std::u16string path(dir);
        path += u'\\';
        path += name;
        FillDirectoryTree(tree, path, item);
    }
}

std::u16string DirectoryPath(const SelectionTree& tree, TreeItem item) {
    return u"\\" + tree.BuildTreePath(item, u"\\");
}
