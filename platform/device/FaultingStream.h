// The streams _wfopen gives while a failure rule is set: a stream of the C
// runtime over its own descriptor whose writes first ask
// ShouldFailDisk(DiskOperation::Write) (FailureInjection.h), so that a test
// fails the N-th write that reaches the disk wherever the product writes
// through stdio. Reads and seeks go straight to the descriptor. Used by
// FileSystem.cpp alone.
#pragma once

#include <cstdio>
#include <string>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Opens `hostName` with the C runtime `mode` ("r", "wb", "ab+", ...; no "t")
// as such a stream; nullptr with errno set on failure. An open that empties
// an existing file ("w") counts as a DiskOperation::Truncate.
std::FILE* OpenFaultingStream(const std::string& hostName, const std::string& mode);

// The descriptor under a stream that OpenFaultingStream gave; -1 for any
// other stream.
int FaultingStreamDescriptor(std::FILE* stream);

}  // namespace platform

#pragma GCC visibility pop
