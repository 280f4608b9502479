/*
 * Wraps libpq's connection and result handles in owning objects and turns failed calls into
 * PgError. A PgConnection connects in its constructor and then runs statements through Execute,
 * ExecuteScript or CopyIn; a failed result goes to FailWith, which copies the code and text out
 * before freeing it. PgTransaction sends its BEGIN, COMMIT and ROLLBACK through a connection it
 * only refers to, so that connection must outlive it.
 */
#include "server_history/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace {

// libpq's messages end with a newline, and a connection's may hold several
// lines, the later ones indented with a tab: told on one line, as every
// other reason is.
std::string Trimmed(const char* text) {
    std::string s;
    for (const char* c = text ? text : ""; *c; ++c) {
        // A run of breaks becomes one space and leading ones vanish: "a\n\tb\n" gives "a b" once
        // the tail is cut.
        if (*c == '\n' || *c == '\t' || *c == '\r') {
            if (!s.empty() && s.back() != ' ') s += ' ';
        } else {
            s += *c;
        }
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Takes over `result` and clears it, after copying its strings, which die with it. Without a
// result the state stays empty, which marks a failure of the connection itself, and the text comes
// from the connection.
[[noreturn]] void FailWith(pg_result* result, pg_conn* conn) {
    std::string state;
    std::string text;
    if (result) {
        const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        state = code ? code : "";
        text = Trimmed(PQresultErrorMessage(result));
        PQclear(result);
    }
    if (text.empty()) text = Trimmed(PQerrorMessage(conn));
    throw PgError(state, text);
}

}  // namespace

// A result that was moved from holds null and frees nothing.
PgResult::~PgResult() {
    if (result_) PQclear(result_);
}

int PgResult::Rows() const { return PQntuples(result_); }

std::string PgResult::Text(int row, int column) const {
    if (PQgetisnull(result_, row, column)) return {};
    return PQgetvalue(result_, row, column);
}

long long PgResult::Int(int row, int column) const {
    // libpq gives an empty string for a NULL field, so NULL reads as 0 here.
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

// libpq gives the count as text, and an empty string for a statement that has none, which becomes
// 0.
long long PgResult::Changed() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }

PgConnection::PgConnection(const std::string& conninfo, std::chrono::seconds connectTimeout) {
    // The defaults come before dbname: libpq lets the expanded connection
    // string override them, so what the user wrote wins.
    const std::string timeout = std::to_string(connectTimeout.count());
    const char* keywords[] = {"connect_timeout", "application_name", "keepalives",
                              "keepalives_idle", "dbname",           nullptr};
    const char* values[] = {timeout.c_str(), "orbi3", "1", "30", conninfo.c_str(), nullptr};
    // The final 1 makes libpq expand dbname as a whole connection string instead of taking it as a
    // plain database name.
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (!conn_) throw PgError("", "недостаточно памяти");
    if (PQstatus(conn_) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. The handle must
        // be freed here, since the destructor does not run for an object whose constructor throws.
        const std::string text = Trimmed(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw PgError("", text);
    }
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

PgResult PgConnection::Execute(const std::string& sql, const std::vector<std::string>& parameters) {
    // These pointers borrow from `parameters`, which outlives the call. No types are given, so the
    // server infers them from the statement.
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::string& p : parameters) values.push_back(p.c_str());
    pg_result* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                     values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // A statement without rows ends in COMMAND_OK, one that returns rows in TUPLES_OK, even when
    // there are none. On success the PgResult takes ownership.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) FailWith(result, conn_);
    return PgResult(result);
}

void PgConnection::ExecuteScript(const char* sql) {
    pg_result* result = PQexec(conn_, sql);
    // PQexec returns the last statement's result, so a script must end in a statement that returns
    // no rows.
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) FailWith(result, conn_);
    PQclear(result);
}

void PgConnection::CopyIn(const std::string& sql, const std::string& rows) {
    pg_result* started = PQexec(conn_, sql.c_str());
    if (!started || PQresultStatus(started) != PGRES_COPY_IN) FailWith(started, conn_);
    PQclear(started);
    if (PQputCopyData(conn_, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(conn_, nullptr) != 1) {
        throw PgError("", Trimmed(PQerrorMessage(conn_)));
    }
    // The put calls above only hand the rows over; whether the server accepted them is known from
    // this result.
    pg_result* result = PQgetResult(conn_);
    if (!result || PQresultStatus(result) != PGRES_COMMAND_OK) FailWith(result, conn_);
    PQclear(result);
    // COPY ends with one result; anything after it would be a protocol slip.
    while (pg_result* extra = PQgetResult(conn_)) PQclear(extra);
}

std::string PgConnection::ServerKey() const {
    const char* host = PQhost(conn_);
    const char* port = PQport(conn_);
    const char* db = PQdb(conn_);
    return std::string(host ? host : "") + ":" + (port ? port : "") + "/" + (db ? db : "");
}

int PgConnection::BackendPid() const { return PQbackendPID(conn_); }

bool PgConninfoHasPassword(const std::string& conninfo) {
    // A string that libpq cannot parse counts as having no password, and so does an empty password
    // value.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (!options) return false;
    bool has = false;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (std::string(option->keyword) == "password" && option->val && *option->val) has = true;
    }
    PQconninfoFree(options);
    return has;
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
    // If BEGIN throws, the destructor does not run and no ROLLBACK is sent.
    connection_.Execute("BEGIN");
}

PgTransaction::~PgTransaction() {
    if (done_) return;
    try {
        connection_.Execute("ROLLBACK");
    } catch (const PgError&) {
        // A connection that broke has rolled back on the server already.
    }
}

void PgTransaction::Commit() {
    connection_.Execute("COMMIT");
    // Set only once COMMIT has succeeded; after a failed one the destructor still sends ROLLBACK.
    done_ = true;
}
