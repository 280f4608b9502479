#pragma once

// The shared history: after a read has written its archive file and its
// local history, the records the server lacks are sent to a PostgreSQL
// server (server_schema.h), in one transaction per device, so that a send
// is all or nothing and sending again adds nothing. The local history
// stays the first home: a server that cannot be reached costs the read
// nothing, and the local history remembers what the server has confirmed,
// so the next send catches up.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/history_record.h"

// A connection that takes longer than this is given up; the user's
// connection string may set its own connect_timeout.
inline constexpr std::chrono::seconds kServerConnectTimeout{5};

// A device as the server names it: the site and the device's number.
struct ServerDevice {
    std::string site;
    int device = 1;  // 1 to 31
};

// Where the records came from, for the server's table of reads.
struct ServerReadInfo {
    std::string line;  // "/dev/ttyUSB0, 9600 бит/с, 8N1", or how they came
};

enum class ServerFault {
    None,
    Unreachable,  // no connection: no server, refused login, time-out
    NewerSchema,  // the server's tables are of a newer program
    Refused,      // connected, but the server would not take the records
};

struct ServerSend {
    ServerFault fault = ServerFault::None;
    std::string server;        // the connection string as given
    std::string detail;        // the server's or libpq's reason
    int schemaVersion = 0;     // NewerSchema: the version the server has
    std::int64_t offered = 0;  // records sent in this transaction
    std::int64_t added = 0;    // of them new to the server
    int impossible = 0;        // records whose date cannot exist, never sent

    bool Sent() const { return fault == ServerFault::None; }
};

// Sends what the server at `conninfo` lacks of the local history file
// `historyFile` under `device`, and records the send on the server. The
// local history is only read, but for its note of what the server holds.
ServerSend SendHistoryToServer(const std::string& conninfo,
                               const std::filesystem::path& historyFile, const ServerDevice& device,
                               const ServerReadInfo& info,
                               std::chrono::seconds connectTimeout = kServerConnectTimeout);

// The read's extra line: "сервер истории: передано записей 36, новых 36" or
// "сервер истории недоступен: …; записи будут переданы при следующем
// чтении".
std::string ServerSendText(const ServerSend& send);

template <class T>
struct ServerResult {
    T value{};
    ServerFault fault = ServerFault::None;
    std::string detail;
    int schemaVersion = 0;

    explicit operator bool() const { return fault == ServerFault::None; }
};

// Why reading from the server failed, in Russian.
std::string ServerFailureText(ServerFault fault, const std::string& detail, int schemaVersion);

// The records of one device from the start of `from` to the end of `to`,
// ascending by time, then Data0, Data1, Data7, as the local history gives
// them. A device the server does not know has none.
ServerResult<std::vector<HistoryRecord>> LoadServerRecords(
    const std::string& conninfo, const ServerDevice& device, HistoryDate from, HistoryDate to,
    std::chrono::seconds connectTimeout = kServerConnectTimeout);

struct ServerDeviceSpan {
    ServerDevice device;
    std::int64_t records = 0;
    std::optional<HistoryRecord> first;
    std::optional<HistoryRecord> last;
};

// The sites and devices the server holds, by site then number.
ServerResult<std::vector<ServerDeviceSpan>> LoadServerDevices(
    const std::string& conninfo, std::chrono::seconds connectTimeout = kServerConnectTimeout);

// The tables made on a database that has none (server_schema.h); the value
// is the schema version there now.
ServerResult<int> MakeServerSchema(const std::string& conninfo,
                                   std::chrono::seconds connectTimeout = kServerConnectTimeout);

// The schema version the server holds (0: no tables yet), without making
// anything: what "Проверить" in the window tells.
ServerResult<int> CheckServer(const std::string& conninfo,
                              std::chrono::seconds connectTimeout = kServerConnectTimeout);

// True when the connection string carries a password, which the program
// would then keep in the clear: it takes none, libpq's password file does.
// False too for a string libpq cannot parse; connecting says why.
bool ConninfoHasPassword(const std::string& conninfo);

// False for a date no calendar has (30 February, month 13): such records
// are never sent, since the server's timestamps cannot hold them.
bool DateExists(const HistoryRecord& record);
