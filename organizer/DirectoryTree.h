// The directory picker's tree: every directory of the device's file system,
// and the full path of the one the user picks.
#pragma once

#include <string>
#include <string_view>

#include "organizer/SelectionTree.h"

// Adds a folder item (data 0) under `parent` for every directory in `dir`
// ("" is the root directory) whose name does not begin with ".", each with
// its own directories below it, depth-first and without a depth limit.
void FillDirectoryTree(SelectionTree& tree, std::u16string_view dir = u"", TreeItem parent = NO_TREE_ITEM);

// The full path of the directory `item`: a backslash, then the names from
// the top level down joined by backslashes ("\My Documents\Tones").
std::u16string DirectoryPath(const SelectionTree& tree, TreeItem item);
