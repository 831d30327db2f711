#include "platform/device/SqliteDatabase.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/DebugOutput.h"
#include "platform/device/Device.h"
#include "platform/device/DeviceVfs.h"
#include "platform/base/Utf.h"

namespace platform {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) {
    if (db == nullptr ||
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement_, nullptr) != SQLITE_OK) {
        statement_ = nullptr;
        failed_ = true;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement SqliteStatement::Deferred(sqlite3* db, std::string sql) {
    SqliteStatement statement;
    statement.pendingDb_ = db;
    statement.pendingSql_ = std::move(sql);
    statement.failed_ = db == nullptr;
    return statement;
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(other.statement_), failed_(other.failed_), pendingDb_(other.pendingDb_),
      pendingSql_(std::move(other.pendingSql_)) {
    other.statement_ = nullptr;
    other.pendingDb_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = other.statement_;
        failed_ = other.failed_;
        pendingDb_ = other.pendingDb_;
        pendingSql_ = std::move(other.pendingSql_);
        other.statement_ = nullptr;
        other.pendingDb_ = nullptr;
    }
    return *this;
}

bool SqliteStatement::Prepared() {
    if (statement_ != nullptr) return true;
    if (pendingDb_ == nullptr) return false;
    sqlite3* db = pendingDb_;
    pendingDb_ = nullptr;
    if (sqlite3_prepare_v3(db, pendingSql_.data(), static_cast<int>(pendingSql_.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
        statement_ = nullptr;
        failed_ = true;
    }
    pendingSql_ = std::string();
    return statement_ != nullptr;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
    if (Prepared()) sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    if (Prepared()) sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::u16string_view text) {
    return Bind(index, std::string_view(ToUtf8(text)));
}

SqliteStatement& SqliteStatement::BindBlob(int index, const void* data, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    static const char empty = 0;
    if (Prepared()) sqlite3_bind_blob(statement_, index, size == 0 ? &empty : data, static_cast<int>(size),
                      SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    if (Prepared()) sqlite3_bind_null(statement_, index);
    return *this;
}

bool SqliteStatement::Step() {
    if (!Prepared()) return false;
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
}

bool SqliteStatement::Run() {
    failed_ = !Prepared();
    while (Step()) {
    }
    bool ok = !failed_;
    Reset();
    return ok;
}

void SqliteStatement::Reset() {
    // A deferred statement not yet used has nothing to reset.
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    failed_ = false;
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::u16string SqliteStatement::Text16(int column) const { return FromUtf8(Text(column)); }

std::vector<std::uint8_t> SqliteStatement::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + size);
}

std::span<const std::uint8_t> SqliteStatement::BlobView(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    return data == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, size);
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(statement_); }

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

namespace {

// SQLite keeps memory statistics that nothing here reads, at the price of a
// global mutex and two counters on every allocation. They can only be turned
// off before SQLite's first use, so this runs as the library is loaded.
[[maybe_unused]] const bool memoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// Each connection's page cache takes its pages as it needs them, not twenty
// at once at its first read: a program that reads a few pages of the
// registry (4 kB each) would otherwise touch 80 kB it never uses.
[[maybe_unused]] const bool pageCacheOnDemand = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;

// Never destroyed: a thread of the program (an advise sink's) may still open
// a database while the program ends.
struct OpenCounts {
    std::mutex mutex;
    std::map<std::filesystem::path, int> byFile;
};

OpenCounts& Counts() {
    static OpenCounts* counts = new OpenCounts;
    return *counts;
}

// Counted for this process's tests, and told to an attached debugger for
// tests that watch another process.
void CountOpen(const std::filesystem::path& file) {
    {
        OpenCounts& counts = Counts();
        std::lock_guard lock(counts.mutex);
        ++counts.byFile[file.lexically_normal()];
    }
    OutputDebugStringW(u"SqliteDatabase opened " + FromUtf8(file.lexically_normal().string()) + u"\r\n");
}

// The file's user_version; -1 when it cannot be read.
std::int64_t UserVersion(sqlite3* db) {
    SqliteStatement read(db, "PRAGMA user_version");
    return read.Step() ? read.Int(0) : -1;
}

}  // namespace

SqliteDatabase::~SqliteDatabase() { Close(); }

std::int64_t SqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDatabase::Changes() const { return sqlite3_changes(db_); }

namespace {

std::atomic<SqliteDatabase::ErrorLog> errorLog{nullptr};

void TellErrorLog(void*, int code, const char* message) {
    if (SqliteDatabase::ErrorLog log = errorLog.load()) log(code, sqlite3_errstr(code), message);
}

}  // namespace

bool SqliteDatabase::LogErrorsTo(ErrorLog log) {
    if (sqlite3_config(SQLITE_CONFIG_LOG, TellErrorLog, nullptr) != SQLITE_OK) return false;
    errorLog.store(log);
    return true;
}

std::int32_t SqliteDatabase::SchemaVersion(std::string_view schema) {
    // FNV-1a over the text, folded to a positive 31-bit number: a schema
    // whose text changes gets a new version and runs again on every file.
    std::uint32_t hash = 2166136261u;
    for (char c : schema) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    auto version = static_cast<std::int32_t>(hash & 0x7FFFFFFFu);
    return version == 0 ? 1 : version;
}

int SqliteDatabase::OpenCount(const std::filesystem::path& file) {
    OpenCounts& counts = Counts();
    std::lock_guard lock(counts.mutex);
    auto found = counts.byFile.find(file.lexically_normal());
    return found == counts.byFile.end() ? 0 : found->second;
}

bool SqliteDatabase::Open(const std::filesystem::path& file, std::string_view schema, int newPageSize) {
    // Programs that create a new database at once can find it locked without
    // waiting (SQLite gives up at once where waiting could deadlock, as while
    // the journal mode changes); a short retry settles it.
    constexpr int kAttempts = 100;
    openFoundDamage_ = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (TryOpen(file, schema, newPageSize)) return true;
        if (openFoundDamage_) return false;
    }
    return false;
}

bool SqliteDatabase::TryOpen(const std::filesystem::path& file, std::string_view schema, int newPageSize) {
    Close();
    // SQLite makes its files with the umask's mode; the journals take the
    // database's.
    if (!MakeOwnerOnlyFile(file)) return false;
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        DeviceVfsName()) != SQLITE_OK) {
        Close();
        return false;
    }
    sqlite3_busy_timeout(db_, 10000);
    if (!Execute("PRAGMA synchronous=NORMAL")) {
        Close();
        return false;
    }
    // A page size counts only until the file's first page is written (the
    // change to WAL mode below writes it); for a file with pages SQLite
    // reads the size from the file and ignores this.
    if (newPageSize != 0 &&
        !Execute("PRAGMA page_size=" + std::to_string(newPageSize))) {
        Close();
        return false;
    }
    // WAL mode stays with the file, so a file that holds its schema's
    // version was put into WAL mode when the schema was run.
    if (!schema.empty()) {
        std::int32_t version = SchemaVersion(schema);
        std::int64_t current = UserVersion(db_);
        int error = sqlite3_errcode(db_);
        if (current < 0 && (error == SQLITE_NOTADB || error == SQLITE_CORRUPT)) openFoundDamage_ = true;
        if (current != version &&
            (!Execute("PRAGMA journal_mode=WAL") || !Execute(schema) ||
             !Execute("PRAGMA user_version=" + std::to_string(version)))) {
            Close();
            return false;
        }
    } else if (!Execute("PRAGMA journal_mode=WAL")) {
        Close();
        return false;
    }
    CountOpen(file);
    return true;
}

void SqliteDatabase::Close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteDatabase::Execute(std::string_view sql) {
    std::string text(sql);
    if (db_ == nullptr) return false;
    int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (result == SQLITE_NOTADB || result == SQLITE_CORRUPT) openFoundDamage_ = true;
    return result == SQLITE_OK;
}

}  // namespace platform
