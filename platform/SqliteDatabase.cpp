/*
 * Wraps a SQLite connection and its prepared statements, turning result codes into booleans and a
 * failure flag that lasts until Reset or the next Run. A statement is bound, then either stepped
 * row by row with column reads in between, or given to Run, which finishes it and readies it for
 * new values. Open repeats the whole of TryOpen, so the schema can run more than once on one file
 * and must accept tables that already exist.
 */
#include "platform/SqliteDatabase.h"

#include <chrono>
#include <thread>

#include "platform/Device.h"
#include "platform/Utf.h"

namespace platform {

// A null connection or bad SQL leaves no statement but sets failed_. Step then returns false at
// once, which looks like an empty result until the caller asks for the failure.
SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    if (db == nullptr ||
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement_, nullptr) != SQLITE_OK) {
        statement_ = nullptr;
        failed_ = true;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(other.statement_), failed_(other.failed_) {
    other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this test, assigning a statement to itself would finalize the handle it is about to
    // keep.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = other.statement_;
        failed_ = other.failed_;
        other.statement_ = nullptr;
    }
    return *this;
}

// Parameters count from 1, whereas the column readers below count from 0.
SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call. The UTF-16 overload depends on
    // that, because its converted string is gone once the call returns.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::u16string_view text) {
    return Bind(index, std::string_view(ToUtf8(text)));
}

SqliteStatement& SqliteStatement::BindBlob(int index, const void* data, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    static const char empty = 0;
    sqlite3_bind_blob(statement_, index, size == 0 ? &empty : data, static_cast<int>(size),
                      SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

bool SqliteStatement::Step() {
    if (statement_ == nullptr) return false;
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
}

bool SqliteStatement::Run() {
    failed_ = statement_ == nullptr;
    while (Step()) {
    }
    // Taken before Reset, which clears failed_.
    bool ok = !failed_;
    Reset();
    return ok;
}

void SqliteStatement::Reset() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    // Bindings do not carry over: a parameter not bound again before the next run is NULL.
    sqlite3_clear_bindings(statement_);
    failed_ = false;
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its length in bytes.
    int size = sqlite3_column_bytes(statement_, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::u16string SqliteStatement::Text16(int column) const { return FromUtf8(Text(column)); }

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + size);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteDatabase::~SqliteDatabase() { Close(); }

bool SqliteDatabase::Open(const std::filesystem::path& file, std::string_view schema) {
    // Programs that create a new database at once can find it locked without
    // waiting (SQLite gives up at once where waiting could deadlock, as while
    // the journal mode changes); a short retry settles it.
    constexpr int kAttempts = 100;
    // Any failure is retried, not just a lock: a path that can never be opened costs 99 pauses of
    // 10 ms, about one second, before false.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (TryOpen(file, schema)) return true;
    }
    return false;
}

bool SqliteDatabase::TryOpen(const std::filesystem::path& file, std::string_view schema) {
    Close();
    // SQLite makes its files with the umask's mode; the journals take the
    // database's.
    if (!MakeOwnerOnlyFile(file)) return false;
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed as
        // well.
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, 10000);
    if (!Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !Execute(schema)) {
        Close();
        return false;
    }
    return true;
}

void SqliteDatabase::Close() {
    // With close_v2 a connection that still has unfinalized statements lives on until the last is
    // finalized, so statements may outlast this object.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDatabase::Execute(std::string_view sql) {
    // sqlite3_exec needs a terminating null, which a string_view does not promise.
    std::string text(sql);
    return db_ != nullptr && sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace platform
