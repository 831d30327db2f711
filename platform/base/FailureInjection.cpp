#include "platform/base/FailureInjection.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

struct Rule {
    std::uint32_t skip = 0;
    std::uint32_t count = 0;
};

// Looks names up by view, so that counting a call makes no string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Rule, std::less<>> rules;
    // Asked at every counted call (thousands per contacts cache rebuild), so
    // a hash table rather than a tree of string comparisons.
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> calls;
    bool environmentRead = false;
    // Whether calls are counted: from the first FailCall or ClearFailures, or
    // from the start with QUILLMOOR_FAIL, until DisarmFailures.
    bool counting = false;
};

Registry& State() {
    static Registry state;
    return state;
}

// The registry's state, read without the mutex by every call, so that a
// program that never arms failure injection pays one atomic load per call.
enum Mode : int {
    kUnread = 0,    // QUILLMOOR_FAIL not read yet
    kOff = 1,       // nothing counted, nothing fails
    kCounting = 2,  // calls counted, no rule
    kRules = 3,     // calls counted, rules set
};
std::atomic<int> mode{kUnread};

// The caller holds the mutex.
void NoteMode(const Registry& state) {
    int now = !state.counting ? kOff : state.rules.empty() ? kCounting : kRules;
    mode.store(now, std::memory_order_release);
}

std::uint32_t ParseNumber(std::string_view text, std::uint32_t fallback) {
    if (text.empty()) return fallback;
    if (text == "*") return kForever;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

// Reads QUILLMOOR_FAIL once; the caller holds the mutex.
void ReadEnvironment(Registry& state) {
    if (state.environmentRead) return;
    state.environmentRead = true;
    const char* setting = std::getenv("QUILLMOOR_FAIL");
    if (setting == nullptr) {
        NoteMode(state);
        return;
    }
    state.counting = true;
    std::string_view rest(setting);
    while (!rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::size_t first = item.rfind(':');
        if (first == std::string_view::npos) continue;
        std::size_t second = item.rfind(':', first - 1);
        if (second == std::string_view::npos || first == 0) continue;
        Rule rule{ParseNumber(item.substr(second + 1, first - second - 1), 0),
                  ParseNumber(item.substr(first + 1), 1)};
        state.rules[std::string(item.substr(0, second))] = rule;
    }
    NoteMode(state);
}

}  // namespace

void FailCall(std::string_view callName, std::uint32_t skip, std::uint32_t count) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    state.environmentRead = true;
    state.counting = true;
    state.rules[std::string(callName)] = Rule{skip, count};
    NoteMode(state);
}

namespace {

// No rule and no count, with calls counted from here on or not at all.
void Reset(bool counting) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    state.environmentRead = true;
    state.counting = counting;
    state.rules.clear();
    state.calls.clear();
    NoteMode(state);
}

}  // namespace

void ClearFailures() { Reset(true); }

void DisarmFailures() { Reset(false); }

bool ShouldFail(std::string_view callName) {
    if (mode.load(std::memory_order_acquire) == kOff) return false;
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    ReadEnvironment(state);
    if (!state.counting) return false;
    auto counted = state.calls.find(callName);
    if (counted == state.calls.end()) {
        counted = state.calls.emplace(std::string(callName), 0).first;
    }
    ++counted->second;
    if (state.rules.empty()) return false;
    auto found = state.rules.find(callName);
    if (found == state.rules.end()) return false;
    Rule& rule = found->second;
    if (rule.skip > 0) {
        --rule.skip;
        return false;
    }
    if (rule.count == 0) return false;
    if (rule.count != kForever) --rule.count;
    return true;
}

std::uint32_t CallCount(std::string_view callName) {
    Registry& state = State();
    std::lock_guard lock(state.mutex);
    auto found = state.calls.find(callName);
    return found == state.calls.end() ? 0 : found->second;
}

std::string_view DiskOperationName(DiskOperation kind) {
    switch (kind) {
        case DiskOperation::Write: return "DiskWrite";
        case DiskOperation::Sync: return "DiskSync";
        case DiskOperation::Rename: return "DiskRename";
        case DiskOperation::Delete: return "DiskDelete";
        case DiskOperation::Truncate: return "DiskTruncate";
        case DiskOperation::Read: return "DiskRead";
    }
    return "DiskOperation";
}

namespace {

// The mode, with QUILLMOOR_FAIL read first when it has not been.
int CurrentMode() {
    int now = mode.load(std::memory_order_acquire);
    if (now == kUnread) {
        Registry& registry = State();
        std::lock_guard lock(registry.mutex);
        ReadEnvironment(registry);
        now = mode.load(std::memory_order_acquire);
    }
    return now;
}

}  // namespace

bool CallsCounted() { return CurrentMode() >= kCounting; }

bool FailuresArmed() { return CurrentMode() == kRules; }

bool ShouldFailDisk(DiskOperation kind) {
    if (!FailuresArmed()) return false;
    // Both names are counted, whichever fails.
    bool byKind = ShouldFail(DiskOperationName(kind));
    bool byAny = kind != DiskOperation::Read && ShouldFail("DiskOperation");
    return byKind || byAny;
}

void KillPoint(std::string_view pointName) {
    if (FailuresArmed() && ShouldFail(pointName)) ::kill(::getpid(), SIGKILL);
}

std::string FailureSpec(std::string_view callName, std::uint32_t skip, std::uint32_t count) {
    std::string text(callName);
    text += ':' + std::to_string(skip) + ':';
    text += count == kForever ? std::string("*") : std::to_string(count);
    return text;
}

}  // namespace platform
