#include "platform/device/CombinedWrites.h"

#include <cstring>

namespace platform {
namespace {

// The log's layout (SQLite's file format): a 32-byte header at the start,
// then frames of a 24-byte header and one page. A frame header holds the
// page number and, in a transaction's commit frame only, the database's size
// in pages after the commit (never 0), both big-endian.
constexpr int kLogHeaderBytes = 32;
constexpr int kFrameHeaderBytes = 24;

bool IsCommitFrameHeader(const void* header) {
    unsigned char size[4];
    std::memcpy(size, static_cast<const unsigned char*>(header) + 4, sizeof size);
    return (size[0] | size[1] | size[2] | size[3]) != 0;
}

}  // namespace

CombinedWrites::CombinedWrites(FileKind kind, sqlite3_file* real) : kind_(kind), real_(real) {}

int CombinedWrites::Write(const void* data, int amount, sqlite3_int64 offset) {
    if (kind_ == FileKind::WriteAheadLog) return WriteToLog(data, amount, offset);
    bool follows = !held_.empty() && offset == heldOffset_ + static_cast<sqlite3_int64>(held_.size());
    if (!follows) {
        if (int rc = Flush(); rc != SQLITE_OK) return rc;
    }
    return Hold(data, amount, offset);
}

int CombinedWrites::WriteToLog(const void* data, int amount, sqlite3_int64 offset) {
    bool follows = !held_.empty() && offset == heldOffset_ + static_cast<sqlite3_int64>(held_.size());
    if (pageExpected_ && follows) {
        pageExpected_ = false;
        if (int rc = Hold(data, amount, offset); rc != SQLITE_OK) return rc;
        // The end of a commit: it is in the file before SQLite publishes it.
        return commitFrame_ ? Flush() : SQLITE_OK;
    }
    pageExpected_ = false;
    bool logHeader = offset == 0 && amount == kLogHeaderBytes;
    bool frameHeader = offset >= kLogHeaderBytes && amount == kFrameHeaderBytes;
    if (!follows || !(logHeader || frameHeader)) {
        if (int rc = Flush(); rc != SQLITE_OK) return rc;
    }
    if (!logHeader && !frameHeader) return WriteThrough(data, amount, offset);
    if (int rc = Hold(data, amount, offset); rc != SQLITE_OK) return rc;
    if (frameHeader) {
        pageExpected_ = true;
        commitFrame_ = IsCommitFrameHeader(data);
    }
    return SQLITE_OK;
}

int CombinedWrites::Flush() {
    if (held_.empty()) return SQLITE_OK;
    int rc = WriteThrough(held_.data(), static_cast<int>(held_.size()), heldOffset_);
    held_.clear();
    return rc;
}

int CombinedWrites::Hold(const void* data, int amount, sqlite3_int64 offset) {
    if (!held_.empty() && held_.size() + static_cast<std::size_t>(amount) > kLimitBytes) {
        if (int rc = Flush(); rc != SQLITE_OK) return rc;
    }
    if (held_.empty()) heldOffset_ = offset;
    const auto* bytes = static_cast<const unsigned char*>(data);
    held_.insert(held_.end(), bytes, bytes + amount);
    return SQLITE_OK;
}

int CombinedWrites::WriteThrough(const void* data, int amount, sqlite3_int64 offset) {
    return real_->pMethods->xWrite(real_, data, amount, offset);
}

}  // namespace platform
