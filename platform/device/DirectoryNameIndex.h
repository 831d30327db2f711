// Finds the entry of a host directory whose name equals a given one without
// regard to letter case, without reading the directory for every question.
//
// The first question about a directory reads it once into an index of folded
// names; from then on inotify tells the process of every entry created,
// removed or renamed there by any program, and the index follows. Questions
// drain those events first, so an entry another program made before the
// question is always seen. When inotify is not available, or its queue
// overflowed, the directory is read again. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The name of the entry of `dir` that folds to `foldedName`, if there is one.
std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& dir,
                                                 const std::u16string& foldedName);

// The same question answered only from an index kept already (`dir` was
// asked about before and is followed since), so that it costs no look at the
// disk: false when there is none for `dir`. Otherwise `*found` is the entry
// named `name` itself when there is one, else one whose name folds to
// `foldedName`, else none.
bool FindIndexedEntry(const std::string& dir, const std::string& name, const std::u16string& foldedName,
                      std::optional<std::string>* found);

// The number of entries of `dir` whose folded name matches the folded
// wildcard pattern `foldedPattern` (WildcardMatch); none when the directory
// cannot be read. The count of each pattern asked for is kept and follows
// the directory's changes, so asking again costs no pass over the names.
std::optional<std::size_t> CountEntriesMatching(const std::filesystem::path& dir,
                                                const std::u16string& foldedPattern);

}  // namespace platform

#pragma GCC visibility pop
