#pragma once

// Shared by the tests that talk to the simulator over a pseudo-terminal.

#include <cstdint>
#include <vector>

#include "sim/archive.h"

namespace sim_test {

// Device 1's reply to the request for `block` of `archive`: address,
// function 67, count 128, the block's bytes and the CRC.
inline std::vector<std::uint8_t> BlockReply(const sim::Archive& archive, int block) {
    std::vector<std::uint8_t> reply = {0x01, 0x43, 0x80};
    const auto data = sim::BlockAt(archive, block);
    reply.insert(reply.end(), data.begin(), data.end());
    sim::AppendCrc(reply);
    return reply;
}

}  // namespace sim_test
