// A small RAII layer over SQLite for the platform's device databases.
//
// A database is opened in WAL mode with a busy time-out, so that several
// processes read and write it at once and every committed write is visible to
// all of them. Statements are prepared once and reused; a statement made by
// SqliteDatabase::Statement is prepared when it is first used, so that a
// program pays only for the statements its request runs. SQLite's memory
// statistics (sqlite3_memory_used, sqlite3_status) are off in every program
// that loads the platform: they cost on every allocation and nothing reads
// them.
//
// SQLite is the platform's own (linked into it, none of its functions
// exported): code above the platform reaches it through these classes alone,
// so that a process never holds a second copy of SQLite, whose connections
// would drop the POSIX locks of this one's on the files both open.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    // A statement prepared at its first Bind or Step. A statement whose text
    // does not prepare fails there: its Step gives false and sets Failed().
    static SqliteStatement Deferred(sqlite3* db, std::string sql);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // True when prepared, or deferred and not yet tried.
    bool Valid() const { return statement_ != nullptr || pendingDb_ != nullptr; }

    // Binding (1-based index). Texts are bound as UTF-8 copies.
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, std::u16string_view text);
    SqliteStatement& BindBlob(int index, const void* data, std::size_t size);
    SqliteStatement& BindNull(int index);

    // Runs one step: true with a row, false when done. Errors give false and
    // set Failed().
    bool Step();
    // Runs to completion; true when no error occurred.
    bool Run();
    // Resets for the next use and clears the bindings.
    void Reset();
    bool Failed() const { return failed_; }

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::u16string Text16(int column) const;
    std::vector<std::uint8_t> Blob(int column) const;
    // The column's bytes as SQLite holds them, without a copy: valid until
    // the next Step, Reset or read of the same column.
    std::span<const std::uint8_t> BlobView(int column) const;
    int ColumnCount() const;
    bool IsNull(int column) const;

private:
    // Prepares a deferred statement; false when there is none to run.
    bool Prepared();

    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
    // Set while a deferred statement waits for its first use.
    sqlite3* pendingDb_ = nullptr;
    std::string pendingSql_;
};

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (creating) the file in WAL mode with synchronous=NORMAL and a busy
    // time-out of 10 s, then runs `schema` (CREATE ... IF NOT EXISTS) unless
    // the file already holds it: the schema's version (a fingerprint of its
    // text) is kept in the file's user_version, so that opening a current
    // database reads one number instead of running the script. A database
    // that another program is creating at that moment is retried for up to a
    // second. Every successful open is counted (OpenCount) and told to an
    // attached debugger ("SqliteDatabase opened FILE", DebugOutput.h).
    // `newPageSize`, when not 0, is the page size (bytes, a power of two from
    // 512 to 65536) of a file that this open creates; a file that holds pages
    // already keeps its own.
    bool Open(const std::filesystem::path& file, std::string_view schema, int newPageSize = 0);
    void Close();

    // Whether the last Open failed because the file is no database or a
    // damaged one (SQLite's SQLITE_NOTADB or SQLITE_CORRUPT). Such a file is
    // not retried: it stays what it is.
    bool OpenFoundDamage() const { return openFoundDamage_; }
    bool IsOpen() const { return db_ != nullptr; }

    // Runs one or more statements without results.
    bool Execute(std::string_view sql);
    SqliteStatement Prepare(std::string_view sql) const { return SqliteStatement(db_, sql); }
    // A statement prepared when first used (see SqliteStatement::Deferred).
    SqliteStatement Statement(std::string sql) const { return SqliteStatement::Deferred(db_, std::move(sql)); }

    // The connection, for the platform's own code.
    sqlite3* Handle() const { return db_; }
    std::int64_t LastInsertRowId() const;
    int Changes() const;

    // The version that Open keeps in a file holding `schema`: never 0, the
    // version of a file that no schema was run on.
    static std::int32_t SchemaVersion(std::string_view schema);

    // How many connections this process opened to `file` so far (the
    // platform's own count, for tests that check who opens what).
    static int OpenCount(const std::filesystem::path& file);

    // Has SQLite tell `log` each error it logs: its result code, the code's
    // English name and its message, on the thread where it happened. Only
    // before the process's first database is opened (SQLite takes a logger
    // only before it starts): false after that.
    using ErrorLog = void (*)(int code, const char* codeName, const char* message);
    static bool LogErrorsTo(ErrorLog log);

private:
    bool TryOpen(const std::filesystem::path& file, std::string_view schema, int newPageSize);

    sqlite3* db_ = nullptr;
    bool openFoundDamage_ = false;
};

}  // namespace platform

#pragma GCC visibility pop
