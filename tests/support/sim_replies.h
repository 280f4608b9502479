#pragma once

// Shared by the tests that talk to the simulator over a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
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

// Whether `file` holds, in order, the 1020 records of `archive` that a
// complete read of the device brings into a new file.
inline ::testing::AssertionResult HoldsWholeArchive(const std::string& file,
                                                    const sim::Archive& archive) {
    const sim::Archive read = sim::ArchiveFromFile(file);
    for (int position = 0; position < 1020; ++position) {
        if (!std::ranges::equal(sim::RecordAt(read, position), sim::RecordAt(archive, position))) {
            return ::testing::AssertionFailure() << file << " record " << position;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sim_test
