// How a reader of a foreign file ended.
#pragma once

namespace interchange {

enum class ReadOutcome {
    kComplete,    // the whole file was read (refused records reported on the way)
    kMalformed,   // the file stopped making sense at a place, reported as a refusal; what came before was handed on
    kStopped,     // the message handler asked to stop
    kUnreadable,  // a read of the file failed
};

}  // namespace interchange
