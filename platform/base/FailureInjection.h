// Failure injection: every platform call that can fail asks ShouldFail() with
// its own name first, so tests can make any call fail on demand.
//
// A rule names a call, how many of its calls to let through first (skip) and
// how many to fail after that (count; kForever keeps failing). Rules come from
// FailCall() in the test process, or from the environment variable
// QUILLMOOR_FAIL of a started process, read once at its first ShouldFail():
//   QUILLMOOR_FAIL="RegSetValueExW:0:1,OpenMsgStore:2:1"
// Call names are the platform function or method names ("RegSetValueExW",
// "IMAPIFolder::CreateFolder"). Thread-safe.
//
// Calls are counted (CallCount) from a process's first FailCall() or
// ClearFailures() on (every test's device calls ClearFailures()), or from
// its start when QUILLMOOR_FAIL is set. A program that does neither, as a
// user's programs do, or that called DisarmFailures(), pays one atomic load
// per ShouldFail(): nothing is counted or looked up.
//
// Disk operations: below the calls, every operation that changes a file on
// the device (a write, a sync, a rename, a delete, a truncation) asks
// ShouldFailDisk() with its kind: the platform's own file calls, the streams
// _wfopen opens while a rule is set, and SQLite's files through the
// platform's VFS. Each operation counts under its kind's name ("DiskWrite",
// "DiskSync", "DiskRename", "DiskDelete", "DiskTruncate") and under
// "DiskOperation", so a test fails the N-th operation of any kind with
//   FailCall("DiskOperation", N - 1)
// and learns from CallCount("DiskOperation") < N that a run met no fault.
// Reads of SQLite's files count as "DiskRead" alone. While no rule is set,
// disk operations are neither counted nor slowed (one atomic load).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

inline constexpr std::uint32_t kForever = UINT32_MAX;

// Makes the named call fail `count` times after letting `skip` calls through.
// Calls are counted from here on, if they were not yet.
void FailCall(std::string_view callName, std::uint32_t skip = 0,
              std::uint32_t count = 1);

// Removes every rule and forgets every count; calls are counted from zero.
void ClearFailures();

// Removes every rule, forgets every count and stops counting, so that the
// process runs as one that never used failure injection (benchmarks, whose
// figures are those of a user's programs), until the next FailCall() or
// ClearFailures().
void DisarmFailures();

// Whether this call of `callName` must fail. Counts the call while calls are
// counted; otherwise false at the cost of one atomic load.
bool ShouldFail(std::string_view callName);

// How often `callName` has been asked about since the last ClearFailures()
// (calls made while calls were not counted are not in it).
std::uint32_t CallCount(std::string_view callName);

enum class DiskOperation { Write, Sync, Rename, Delete, Truncate, Read };

// The failure injection name of one kind ("DiskWrite", ...).
std::string_view DiskOperationName(DiskOperation kind);

// Whether calls are counted (ShouldFail may count or fail anything): false,
// at the cost of one atomic load, in a program that never used failure
// injection or called DisarmFailures, so that a caller can skip the making
// of a call's name.
bool CallsCounted();

// Whether any rule is set (from FailCall or QUILLMOOR_FAIL); cheap.
bool FailuresArmed();

// Whether this disk operation of `kind` must fail: false at once while no
// rule is set; otherwise counts it under its kind and, for every kind but
// Read, under "DiskOperation", and fails it when a rule for either name says
// so.
bool ShouldFailDisk(DiskOperation kind);

// A place where the program may be ended as by kill -9, for tests of what a
// crash there leaves behind: when a rule for `pointName` says this call must
// fail, the process is killed at once with SIGKILL (no handler runs, nothing
// is flushed). Costs one atomic load while no rule is set. Point names are
// "Function:what has just happened" ("ReceiveSms:stored").
void KillPoint(std::string_view pointName);

// The QUILLMOOR_FAIL text for one rule, for tests that start a process.
std::string FailureSpec(std::string_view callName, std::uint32_t skip = 0,
                        std::uint32_t count = 1);

}  // namespace platform

#pragma GCC visibility pop
