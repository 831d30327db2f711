// An owning handle of an open C stream: the stream is closed when its handle
// goes out of scope, so no way out of a reader or a writer (an early return,
// a FatalError that a test's handler turns into an exception) leaves it open.
#pragma once

#include <cstdio>
#include <memory>
#include <utility>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Empty (false) where the open failed. Moved, never copied; get() lends the
// stream to a call that does not keep it.
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Closes `file` at once and tells whether everything written to it reached
// the file: a close that fails may have lost what was still buffered. A writer
// whose file must be whole before it takes another's place closes it this
// way; the handle's own close reports nothing. False for an empty handle.
inline bool CloseFile(OwnedFile file) { return file != nullptr && std::fclose(file.release()) == 0; }
