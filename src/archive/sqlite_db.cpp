/*
 * Turns SQLite connections, prepared statements and transactions into objects that take their
 * handle or write lock when built and give it back when destroyed. Statements and transactions
 * hold a reference to their SqliteDatabase, so it must outlive them and stay where it is. A
 * statement is bound, stepped, and read by column while Step returns true. Execute, preparing,
 * binding and Step report errors through SqliteDatabase::Fail; opening builds its own error, since
 * its handle must be closed first.
 */
#include "archive/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

#include "platform/utf8_path.h"

// The base class is initialized before the members, so it copies `text` before the move empties
// it.
SqliteError::SqliteError(int code, std::string text, int systemError)
    : std::runtime_error(text), code_(code), text_(std::move(text)), systemError_(systemError) {}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, SqliteOpen mode) {
    int flags = SQLITE_OPEN_READONLY;
    if (mode == SqliteOpen::ReadWrite) flags = SQLITE_OPEN_READWRITE;
    if (mode == SqliteOpen::ReadWriteCreate) flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Each program's connections are its own; the history is shared with
    // other programs through the file's locks alone.
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int code = sqlite3_open_v2(Utf8Of(file).c_str(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // A handle comes back even on failure, for its message.
        const int extended = db_ != nullptr ? sqlite3_extended_errcode(db_) : code;
        // The error copies the message before the close below, which frees the handle that owns
        // it.
        SqliteError error(extended, db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code),
                          db_ != nullptr ? sqlite3_system_errno(db_) : 0);
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    // From here calls return extended codes, so a comparison with a primary code has to mask the
    // low byte.
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    // Every statement is finalized before its database goes, so this closes.
    if (db_ != nullptr) sqlite3_close(db_);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    // Without this test a self-move would close the handle and then keep it.
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void SqliteDatabase::SetBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

bool SqliteDatabase::IsReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

void SqliteDatabase::Execute(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) Fail(code);
}

std::int64_t SqliteDatabase::QueryInt(const char* sql) {
    SqliteStatement statement(*this, sql);
    // A query without rows gives 0, the same as a stored 0; SQLite also reads NULL as 0.
    return statement.Step() ? statement.Int(0) : 0;
}

int SqliteDatabase::Changes() const { return sqlite3_changes(db_); }

std::int64_t SqliteDatabase::LastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

// The two codes are compared by their primary byte: for `code` 5 and an extended 261, 261 & 0xFF
// is 5, so the more exact 261 is thrown.
void SqliteDatabase::Fail(int code) const {
    const int extended = sqlite3_extended_errcode(db_);
    // The handle's code is the last call's; `code` stands when it was lost.
    throw SqliteError((extended & 0xFF) == (code & 0xFF) ? extended : code, sqlite3_errmsg(db_),
                      sqlite3_system_errno(db_));
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, const char* sql) : db_(db) {
    const int code = sqlite3_prepare_v2(db.Handle(), sql, -1, &statement_, nullptr);
    if (code != SQLITE_OK) db.Fail(code);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::Bind(int index, std::int64_t value) {
    const int code = sqlite3_bind_int64(statement_, index, value);
    if (code != SQLITE_OK) db_.Fail(code);
}

void SqliteStatement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may be gone before Step runs.
    const int code = sqlite3_bind_text(statement_, index, text.data(),
                                       static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (code != SQLITE_OK) db_.Fail(code);
}

void SqliteStatement::BindNull(int index) {
    const int code = sqlite3_bind_null(statement_, index);
    if (code != SQLITE_OK) db_.Fail(code);
}

bool SqliteStatement::Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    // The statement is reset, so that a later Step starts over, and its
    // failure reported.
    sqlite3_reset(statement_);
    // Fail never returns, which is why no value follows.
    db_.Fail(code);
}

void SqliteStatement::Reset() { sqlite3_reset(statement_); }

std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) return {};
    // The byte count is asked after the text, so it measures the UTF-8 form, and zero bytes inside
    // the text are kept.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
    db_.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // After a failed statement SQLite may have rolled back already; the
    // rollback then fails harmlessly.
    if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
    db_.Execute("COMMIT");
    // Reached only when COMMIT succeeded; if it throws, `open_` stays true and the destructor
    // rolls back.
    open_ = false;
}
