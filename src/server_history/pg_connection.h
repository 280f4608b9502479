#pragma once

// A small RAII wrapper of our own over the few libpq calls the shared
// history uses: a connection, a result, a transaction, COPY. Every query
// takes its values as bound parameters, never spliced into the SQL text.
// Failures throw PgError with the server's SQLSTATE and libpq's text.

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

class PgError : public std::runtime_error {
  public:
    // `sqlState` is the server's five-character code ("42501": no
    // privilege); empty when the failure is the connection's own.
    PgError(std::string sqlState, const std::string& text)
        : std::runtime_error(text), sqlState_(std::move(sqlState)) {}
    const std::string& SqlState() const { return sqlState_; }

  private:
    std::string sqlState_;
};

class PgResult {
  public:
    explicit PgResult(pg_result* result) : result_(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int Rows() const;
    // The text of one field; empty for NULL.
    std::string Text(int row, int column) const;
    long long Int(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE changed.
    long long Changed() const;

  private:
    pg_result* result_;
};

class PgConnection {
  public:
    // Connects by libpq's own connection string (a URI, "key=value" pairs
    // or "service=name"); passwords come from libpq's password file,
    // service file or environment, never from us. `connectTimeout` applies
    // unless the string sets connect_timeout itself.
    PgConnection(const std::string& conninfo, std::chrono::seconds connectTimeout);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs a statement with its parameters bound as text; throws on failure.
    PgResult Execute(const std::string& sql, const std::vector<std::string>& parameters = {});
    // Several statements without parameters, as one simple query.
    void ExecuteScript(const char* sql);
    // COPY ... FROM STDIN with the rows as COPY's text format lines.
    void CopyIn(const std::string& sql, const std::string& rows);
    // "host:port/database" as connected: which server, without any secret.
    std::string ServerKey() const;
    // The server process of this connection, for the tests' fault injection.
    int BackendPid() const;

  private:
    pg_conn* conn_ = nullptr;
};

// True when libpq reads a password out of the connection string.
bool PgConninfoHasPassword(const std::string& conninfo);

// BEGIN now, ROLLBACK unless Commit() was called.
class PgTransaction {
  public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

  private:
    PgConnection& connection_;
    bool done_ = false;
};
