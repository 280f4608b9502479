#pragma once

// A small RAII wrapper of our own over the few calls of SQLite's C API that
// the history uses: a database, a prepared statement and a transaction.
// Failures throw SqliteError with SQLite's code and text; the history turns
// them into its own results, so nothing above it sees an exception.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class SqliteError : public std::runtime_error {
  public:
    // `code` is SQLite's extended result code; `systemError` the errno (or
    // Windows error) behind an input/output failure, 0 when none.
    SqliteError(int code, std::string text, int systemError = 0);

    int Code() const { return code_; }
    // The primary result code: SQLITE_BUSY, SQLITE_FULL, SQLITE_NOTADB, ...
    int PrimaryCode() const { return code_ & 0xFF; }
    int SystemError() const { return systemError_; }
    const std::string& Text() const { return text_; }

  private:
    int code_;
    std::string text_;
    int systemError_;
};

enum class SqliteOpen {
    ReadOnly,         // never writes, never creates
    ReadWrite,        // an existing file; SQLite falls back to reading when it may not write
    ReadWriteCreate,  // made when missing
};

class SqliteStatement;

class SqliteDatabase {
  public:
    // The name is taken as UTF-8 on every system, so that Windows opens
    // Cyrillic names too.
    SqliteDatabase(const std::filesystem::path& file, SqliteOpen mode);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // How long a statement waits for another connection's lock before it
    // fails with SQLITE_BUSY.
    void SetBusyTimeout(std::chrono::milliseconds timeout);
    // True when SQLite opened the file for reading only.
    bool IsReadOnly() const;
    // Runs one or more statements that return no rows.
    void Execute(const char* sql);
    // The first column of the first row of a query, as an integer.
    std::int64_t QueryInt(const char* sql);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int Changes() const;
    // The rowid of the last row an INSERT made on this connection.
    std::int64_t LastInsertRowid() const;

    sqlite3* Handle() const { return db_; }

    // Throws the error that `code` from a call on this database means.
    [[noreturn]] void Fail(int code) const;

  private:
    sqlite3* db_ = nullptr;
};

class SqliteStatement {
  public:
    SqliteStatement(SqliteDatabase& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQLite.
    void Bind(int index, std::int64_t value);
    void Bind(int index, const std::string& text);
    void BindNull(int index);
    // True when a row is ready, false when the statement is done.
    bool Step();
    // Ready to run again, with the bindings kept.
    void Reset();

    // Columns count from 0, as in SQLite.
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

  private:
    SqliteDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE: the write lock is taken at the start, so that two
// programs adding at once wait for each other in the busy time-out rather
// than one failing at its first write. Rolled back unless committed.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

  private:
    SqliteDatabase& db_;
    bool open_ = true;
};
