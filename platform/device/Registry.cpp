#include "platform/device/Registry.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/base/Utf.h"

// An open key: its root and its path below the root, in folded letter case.
struct HKEY__ {
    std::uint32_t root = 0;
    std::u16string path;
};

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    "  root INTEGER NOT NULL, path TEXT NOT NULL, name TEXT NOT NULL,"
    "  PRIMARY KEY(root, path)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS value_data("
    "  root INTEGER NOT NULL, path TEXT NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,"
    "  type INTEGER NOT NULL, data BLOB NOT NULL,"
    "  PRIMARY KEY(root, path, folded)) WITHOUT ROWID;";

// The process's connection to the registry of the current device, with its
// statements, each prepared at its first use and kept. Reopened when the
// device changes.
struct Connection {
    std::string root;
    pid_t owner = 0;
    platform::SqliteDatabase db;
    platform::SqliteStatement keyExists, insertKey, queryValue, readValue, setValue, deleteValue;
    platform::SqliteStatement deleteKeys, deleteValues, enumKeys, enumValues;
    platform::SqliteStatement begin, beginRead, commit, rollback;
    // RegistryReadScopes open on the thread holding connectionMutex, and
    // whether their read transaction is open.
    int readDepth = 0;
    bool reading = false;
};

// Recursive, so that a RegistryTransaction can hold it across the calls it
// spans while each call takes it again.
std::recursive_mutex connectionMutex;

// Key creation and deletion write several rows as one step. A savepoint nests
// inside a RegistryTransaction, and outside one it is a transaction of its own.
constexpr const char* kBeginStep = "SAVEPOINT registry_step";
constexpr const char* kEndStep = "RELEASE registry_step";
constexpr const char* kUndoStep = "ROLLBACK TO registry_step; RELEASE registry_step";

// The process id, asked of the kernel once and again in a forked child only:
// every registry call checks it, and getpid is a system call.
std::atomic<pid_t> processId{0};

void RefreshProcessId() { processId.store(::getpid(), std::memory_order_relaxed); }

pid_t ProcessId() {
    static const bool watchingForks = [] {
        ::pthread_atfork(nullptr, nullptr, RefreshProcessId);
        RefreshProcessId();
        return true;
    }();
    (void)watchingForks;
    return processId.load(std::memory_order_relaxed);
}

Connection* Open() {
    static std::unique_ptr<Connection> current;
    std::filesystem::path root = platform::DeviceRoot();
    pid_t self = ProcessId();
    // The device is told apart by the text of its root: comparing paths part
    // by part costs more than the look-up the connection serves.
    if (current && current->root == root.native() && current->owner == self) return current.get();
    // A connection inherited through fork belongs to the parent: leave it alone.
    if (current && current->owner != self) (void)current.release();
    current = std::make_unique<Connection>();
    Connection& connection = *current;
    connection.root = root.native();
    connection.owner = self;
    if (!connection.db.Open(root / "registry.db", kSchema)) {
        current.reset();
        return nullptr;
    }
    auto& db = connection.db;
    connection.keyExists = db.Statement("SELECT 1 FROM keys WHERE root=?1 AND path=?2");
    connection.insertKey = db.Statement("INSERT OR IGNORE INTO keys(root, path, name) VALUES(?1, ?2, ?3)");
    connection.queryValue =
        db.Statement("SELECT type, data FROM value_data WHERE root=?1 AND path=?2 AND folded=?3");
    // A value and the existence of its key in one look-up (a value directly
    // under a root has no key row).
    connection.readValue = db.Statement(
        "SELECT type, data FROM value_data WHERE root=?1 AND path=?2 AND folded=?3 "
        "AND (?2 = '' OR EXISTS(SELECT 1 FROM keys WHERE root=?1 AND path=?2))");
    connection.setValue = db.Statement(
        "INSERT OR REPLACE INTO value_data(root, path, folded, name, type, data) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    connection.deleteValue =
        db.Statement("DELETE FROM value_data WHERE root=?1 AND path=?2 AND folded=?3");
    connection.deleteKeys =
        db.Statement("DELETE FROM keys WHERE root=?1 AND (path=?2 OR substr(path, 1, length(?2) + 1) = ?2 || '\\')");
    connection.deleteValues = db.Statement(
        "DELETE FROM value_data WHERE root=?1 AND (path=?2 OR substr(path, 1, length(?2) + 1) = ?2 || '\\')");
    connection.enumKeys = db.Statement(
        "SELECT name FROM keys WHERE root=?1 AND substr(path, 1, length(?2)) = ?2 AND path <> ?3 "
        "AND instr(substr(path, length(?2) + 1), '\\') = 0 ORDER BY path LIMIT 1 OFFSET ?4");
    // IMMEDIATE takes the write lock at the start, so that what a transaction
    // reads cannot change before it commits.
    connection.begin = db.Statement("BEGIN IMMEDIATE");
    connection.beginRead = db.Statement("BEGIN");
    connection.commit = db.Statement("COMMIT");
    connection.rollback = db.Statement("ROLLBACK");
    connection.enumValues = db.Statement(
        "SELECT name FROM value_data WHERE root=?1 AND path=?2 ORDER BY folded LIMIT 1 OFFSET ?3");
    return current.get();
}

// The connection of an open transaction, unless the device has changed since
// (its connection is closed then, which rolled the transaction back).
Connection* TransactionConnection(platform::SqliteDatabase* database) {
    Connection* c = Open();
    return c != nullptr && &c->db == database ? c : nullptr;
}

// Ends the read transaction of the open RegistryReadScopes before a write:
// SQLite would make the write part of it, and a read transaction that
// another process's commit has overtaken cannot become a write one.
void EndRead(Connection& c) {
    if (!c.reading) return;
    c.reading = false;
    if (!c.commit.Run()) c.rollback.Run();
}

bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// Splits a key path at backslashes, dropping empty parts.
std::vector<std::u16string> KeyParts(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::u16string Join(const std::u16string& base, const std::u16string& part) {
    return base.empty() ? part : base + u'\\' + part;
}

// Resolves `parent` + `subKey` into a root and a folded path; false for a bad parent.
bool Resolve(HKEY parent, std::u16string_view subKey, HKEY__& out, std::vector<std::u16string>* names) {
    if (parent == nullptr) return false;
    if (IsRoot(parent)) {
        out.root = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parent));
        out.path.clear();
    } else {
        out = *parent;
    }
    for (std::u16string& part : KeyParts(subKey)) {
        out.path = Join(out.path, platform::FoldCase(part));
        if (names) names->push_back(std::move(part));
    }
    return true;
}

LONG Failed(const char* call) { return platform::ShouldFail(call) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS; }

bool KeyExists(Connection& c, const HKEY__& key) {
    if (key.path.empty()) return true;
    c.keyExists.Reset();
    c.keyExists.Bind(1, std::int64_t{key.root}).Bind(2, std::u16string_view(key.path));
    bool found = c.keyExists.Step();
    c.keyExists.Reset();
    return found;
}

}  // namespace

LONG RegCreateKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result, DWORD* disposition) {
    if (LONG error = Failed("RegCreateKeyExW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ key;
    std::vector<std::u16string> names;
    if (c == nullptr || result == nullptr || !Resolve(parent, subKey, key, &names)) {
        return ERROR_INVALID_PARAMETER;
    }
    bool existed = KeyExists(*c, key);
    if (!existed) {
        EndRead(*c);
        // Create every missing key on the way, each with its own display name.
        HKEY__ walk;
        Resolve(parent, u"", walk, nullptr);
        c->db.Execute(kBeginStep);
        for (const std::u16string& name : names) {
            walk.path = Join(walk.path, platform::FoldCase(name));
            c->insertKey.Bind(1, std::int64_t{walk.root})
                .Bind(2, std::u16string_view(walk.path))
                .Bind(3, std::u16string_view(name));
            if (!c->insertKey.Run()) {
                c->db.Execute(kUndoStep);
                return ERROR_WRITE_FAULT;
            }
        }
        if (!c->db.Execute(kEndStep)) {
            c->db.Execute(kUndoStep);
            return ERROR_WRITE_FAULT;
        }
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = new HKEY__(key);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY parent, std::u16string_view subKey, HKEY* result) {
    if (LONG error = Failed("RegOpenKeyExW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ key;
    if (c == nullptr || result == nullptr || !Resolve(parent, subKey, key, nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!KeyExists(*c, key)) return ERROR_FILE_NOT_FOUND;
    *result = new HKEY__(key);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr) return ERROR_INVALID_HANDLE;
    if (!IsRoot(key)) delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, std::u16string_view valueName, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (LONG error = Failed("RegQueryValueExW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ resolved;
    if (c == nullptr || !Resolve(key, u"", resolved, nullptr)) return ERROR_INVALID_HANDLE;
    auto& query = c->queryValue;
    query.Reset();
    std::u16string folded = platform::FoldCase(valueName);
    query.Bind(1, std::int64_t{resolved.root})
        .Bind(2, std::u16string_view(resolved.path))
        .Bind(3, std::u16string_view(folded));
    if (!query.Step()) {
        query.Reset();
        return ERROR_FILE_NOT_FOUND;
    }
    std::vector<std::uint8_t> bytes = query.Blob(1);
    DWORD storedType = static_cast<DWORD>(query.Int(0));
    query.Reset();
    if (type) *type = storedType;
    LONG status = ERROR_SUCCESS;
    if (data != nullptr) {
        if (dataSize == nullptr) return ERROR_INVALID_PARAMETER;
        if (*dataSize < bytes.size()) {
            status = ERROR_MORE_DATA;
        } else if (!bytes.empty()) {
            std::memcpy(data, bytes.data(), bytes.size());
        }
    }
    if (dataSize) *dataSize = static_cast<DWORD>(bytes.size());
    return status;
}

LONG RegSetValueExW(HKEY key, std::u16string_view valueName, DWORD type, const BYTE* data, DWORD dataSize) {
    if (LONG error = Failed("RegSetValueExW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ resolved;
    if (c == nullptr || !Resolve(key, u"", resolved, nullptr)) return ERROR_INVALID_HANDLE;
    if (data == nullptr && dataSize > 0) return ERROR_INVALID_PARAMETER;
    EndRead(*c);
    std::u16string folded = platform::FoldCase(valueName);
    c->setValue.Bind(1, std::int64_t{resolved.root})
        .Bind(2, std::u16string_view(resolved.path))
        .Bind(3, std::u16string_view(folded))
        .Bind(4, valueName)
        .Bind(5, std::int64_t{type})
        .BindBlob(6, data, dataSize);
    return c->setValue.Run() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteValueW(HKEY key, std::u16string_view valueName) {
    if (LONG error = Failed("RegDeleteValueW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ resolved;
    if (c == nullptr || !Resolve(key, u"", resolved, nullptr)) return ERROR_INVALID_HANDLE;
    EndRead(*c);
    std::u16string folded = platform::FoldCase(valueName);
    c->deleteValue.Bind(1, std::int64_t{resolved.root})
        .Bind(2, std::u16string_view(resolved.path))
        .Bind(3, std::u16string_view(folded));
    if (!c->deleteValue.Run()) return ERROR_WRITE_FAULT;
    return c->db.Changes() > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyW(HKEY parent, std::u16string_view subKey) {
    if (LONG error = Failed("RegDeleteKeyW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ key;
    if (c == nullptr || !Resolve(parent, subKey, key, nullptr) || key.path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!KeyExists(*c, key)) return ERROR_FILE_NOT_FOUND;
    EndRead(*c);
    c->db.Execute(kBeginStep);
    for (auto* statement : {&c->deleteKeys, &c->deleteValues}) {
        statement->Bind(1, std::int64_t{key.root}).Bind(2, std::u16string_view(key.path));
        if (!statement->Run()) {
            c->db.Execute(kUndoStep);
            return ERROR_WRITE_FAULT;
        }
    }
    if (c->db.Execute(kEndStep)) return ERROR_SUCCESS;
    c->db.Execute(kUndoStep);
    return ERROR_WRITE_FAULT;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, std::u16string* name) {
    if (LONG error = Failed("RegEnumKeyExW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ resolved;
    if (c == nullptr || name == nullptr || !Resolve(key, u"", resolved, nullptr)) return ERROR_INVALID_HANDLE;
    std::u16string prefix = resolved.path.empty() ? std::u16string() : resolved.path + u'\\';
    auto& query = c->enumKeys;
    query.Reset();
    query.Bind(1, std::int64_t{resolved.root})
        .Bind(2, std::u16string_view(prefix))
        .Bind(3, std::u16string_view(resolved.path))
        .Bind(4, std::int64_t{index});
    bool found = query.Step();
    if (found) *name = query.Text16(0);
    query.Reset();
    return found ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
}

LONG RegEnumValueW(HKEY key, DWORD index, std::u16string* name) {
    if (LONG error = Failed("RegEnumValueW")) return error;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ resolved;
    if (c == nullptr || name == nullptr || !Resolve(key, u"", resolved, nullptr)) return ERROR_INVALID_HANDLE;
    auto& query = c->enumValues;
    query.Reset();
    query.Bind(1, std::int64_t{resolved.root})
        .Bind(2, std::u16string_view(resolved.path))
        .Bind(3, std::int64_t{index});
    bool found = query.Step();
    if (found) *name = query.Text16(0);
    query.Reset();
    return found ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
}

namespace platform {

RegistryTransaction::RegistryTransaction() : lock_(connectionMutex) {
    if (ShouldFail("RegistryTransaction")) return;
    Connection* c = Open();
    if (c != nullptr) EndRead(*c);
    // Inside another transaction of this thread BEGIN fails: the calls then
    // simply belong to the outer one.
    if (c != nullptr && c->begin.Run()) database_ = &c->db;
}

RegistryReadScope::RegistryReadScope() : lock_(connectionMutex) {
    Connection* c = Open();
    if (c == nullptr) return;
    database_ = &c->db;
    // Inside a transaction the reads are part of it.
    if (c->readDepth++ == 0 && sqlite3_get_autocommit(c->db.Handle()) != 0) c->reading = c->beginRead.Run();
}

RegistryReadScope::~RegistryReadScope() {
    if (database_ == nullptr) return;
    // A device changed meanwhile closed the scope's connection, and its reading with it.
    Connection* c = TransactionConnection(database_);
    if (c != nullptr && --c->readDepth == 0) EndRead(*c);
}

RegistryTransaction::~RegistryTransaction() {
    if (database_ == nullptr) return;
    if (Connection* c = TransactionConnection(database_)) c->rollback.Run();
}

bool RegistryTransaction::Commit() {
    if (database_ == nullptr) return false;
    Connection* c = TransactionConnection(std::exchange(database_, nullptr));
    if (c == nullptr) return false;
    if (!ShouldFail("RegistryTransaction::Commit") && c->commit.Run()) return true;
    c->rollback.Run();
    return false;
}

bool ReadRegistryValue(HKEY root, std::u16string_view key, std::u16string_view name, DWORD* type,
                       std::vector<BYTE>* data) {
    // The same calls can fail on demand as for RegOpenKeyExW and RegQueryValueExW.
    if (platform::ShouldFail("RegOpenKeyExW") || platform::ShouldFail("RegQueryValueExW")) return false;
    std::lock_guard lock(connectionMutex);
    Connection* c = Open();
    HKEY__ resolved;
    if (c == nullptr || !Resolve(root, key, resolved, nullptr)) return false;
    std::u16string folded = platform::FoldCase(name);
    auto& query = c->readValue;
    query.Reset();
    query.Bind(1, std::int64_t{resolved.root})
        .Bind(2, std::u16string_view(resolved.path))
        .Bind(3, std::u16string_view(folded));
    bool found = query.Step();
    if (found) {
        *type = static_cast<DWORD>(query.Int(0));
        *data = query.Blob(1);
    }
    query.Reset();
    return found;
}

bool ReadRegistryText(HKEY root, std::u16string_view key, std::u16string_view name, std::u16string* text) {
    text->clear();
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadRegistryValue(root, key, name, &type, &data) || type != REG_SZ) return false;
    text->resize(data.size() / sizeof(char16_t));
    if (!text->empty()) std::memcpy(text->data(), data.data(), text->size() * sizeof(char16_t));
    // The stored text ends with its terminating zero.
    text->resize(std::min(text->size(), text->find(u'\0')));
    return true;
}

bool ReadRegistryNumber(HKEY root, std::u16string_view key, std::u16string_view name, DWORD* value) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!ReadRegistryValue(root, key, name, &type, &data) || type != REG_DWORD || data.size() != sizeof(DWORD)) {
        return false;
    }
    std::memcpy(value, data.data(), sizeof(DWORD));
    return true;
}

LONG WriteRegistryText(HKEY root, std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    HKEY opened = nullptr;
    LONG status = RegCreateKeyExW(root, key, &opened);
    if (status != ERROR_SUCCESS) return status;
    std::u16string data(text);
    status = RegSetValueExW(opened, name, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
    RegCloseKey(opened);
    return status;
}

}  // namespace platform
