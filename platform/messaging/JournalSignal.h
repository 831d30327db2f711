// How the processes of a device tell each other that the event journal of a
// message database grew, so that a process watching the journal sleeps until
// then instead of reading it over and over.
//
// A writer touches the signal file beside the database ("messages.db-events")
// after each commit that added events; a watcher waits for that touch with
// inotify. The watcher makes the file when it is missing and watches it
// before it first reads the journal, so no commit after that read goes
// unnoticed; a file removed meanwhile is made and watched anew. The
// platform's notifier watches it for the advise sinks; a program without a
// message loop that waits for store changes adds it to its own inotify
// descriptor (AddWatch).
#pragma once

#include <atomic>
#include <filesystem>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform::mapi {

class JournalSignal {
public:
    // Tells the watchers of `database` that its journal grew. Costs one system
    // call; nothing happens when no watcher ever made the file.
    static void Tell(const std::filesystem::path& database);

    // Adds the signal of `database` to the inotify descriptor `inotify`,
    // making the file when it is missing. Returns the watch descriptor, -1
    // on failure. Its events tell of a change; IN_IGNORED, that the file went
    // and must be watched anew.
    static int AddWatch(int inotify, const std::filesystem::path& database);

    // Starts watching the signal of `database`.
    explicit JournalSignal(const std::filesystem::path& database);
    ~JournalSignal();
    JournalSignal(const JournalSignal&) = delete;
    JournalSignal& operator=(const JournalSignal&) = delete;

    // False when the watch could not be made (no file descriptors left, a
    // file system without inotify; failure injection name
    // "JournalSignal::JournalSignal"): the watcher must look by itself then.
    bool Watching() const { return watch_ >= 0; }

    // Blocks until a writer told of a change since the last Wait returned,
    // or Stop is called. Returns false once stopped. Called by one thread.
    bool Wait();

    // Ends the current and every later Wait. Any thread.
    void Stop();

private:
    std::filesystem::path database_;
    int watch_ = -1;  // inotify
    int stop_ = -1;   // eventfd
    std::atomic<bool> stopped_{false};
};

std::filesystem::path JournalSignalFile(const std::filesystem::path& database);

}  // namespace platform::mapi

#pragma GCC visibility pop
