#pragma once

// The faults of a network connection, apart from the device's own reply
// faults (faults.h): they spoil the connection, not a reply. Chosen in
// net_faults.cpp, applied by the network line in simulator.cpp.

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

enum class NetFault {
    Close,           // the connection closed (FIN) instead of the reply
    Reset,           // the connection reset (RST) instead of the reply
    Hang,            // no reply, nor anything else, while the connection stays open
    BytePerSegment,  // the reply a byte per write, each its own TCP segment
};

// Which requests a fault is for: those of one device, every time, for one
// block (every time or the first `times`), or the request-th request.
struct Trigger {
    enum class When { Always, Block, Request };
    static constexpr int kEveryTime = -1;

    int address = 1;
    When when = When::Always;
    int number = 0;  // block or request number
    int times = kEveryTime;

    bool operator==(const Trigger&) const = default;
};

struct NetFaultRule {
    Trigger trigger;
    NetFault fault = NetFault::Close;

    bool operator==(const NetFaultRule&) const = default;
};

// Chooses the fault for each request to a device, first match wins: the
// request-th request's (used once), the block's (while its count lasts),
// the device's always. Requests are counted over every connection.
class NetFaultTable {
  public:
    explicit NetFaultTable(const std::vector<NetFaultRule>& rules = {});
    // For a CRC-valid request to a device on the bus; `block` for function
    // 67 asking for blocks 1..64.
    std::optional<NetFault> Choose(int address, std::optional<int> block);

  private:
    std::vector<NetFaultRule> rules_;
    std::vector<int> timesLeft_;
    std::vector<bool> used_;
    std::map<int, int> requests_;  // by device
};

}  // namespace sim
