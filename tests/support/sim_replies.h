#pragma once

// Shared by the tests that talk to the simulator over a pseudo-terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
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

// Whether `file`, never filled before a read that stopped at `block`,
// holds the records of the blocks before it, newest in slot 1023 and on
// downwards, with NextWriteOffset at the oldest of them, and every other
// slot still empty: what a read cut short keeps.
inline ::testing::AssertionResult HoldsBlocksBefore(const std::string& file,
                                                    const sim::Archive& archive, int block) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (bytes.size() != 8196)
        return ::testing::AssertionFailure() << file << " size " << bytes.size();
    const int records = (block - 1) * 16;
    const int firstTaken = 8192 - 8 * records;
    const std::int32_t next = static_cast<std::int32_t>(bytes[8192] | bytes[8193] << 8 |
                                                        bytes[8194] << 16 | bytes[8195] << 24);
    if (next != firstTaken % 8192) {
        return ::testing::AssertionFailure() << file << " NextWriteOffset " << next;
    }
    for (int p = 0; p < records; ++p) {
        const auto record = sim::RecordAt(archive, p);
        if (!std::equal(record.begin(), record.end(), bytes.begin() + 8184 - 8 * p)) {
            return ::testing::AssertionFailure() << file << " device record " << p;
        }
    }
    if (!std::all_of(bytes.begin(), bytes.begin() + firstTaken,
                     [](std::uint8_t b) { return b == 0xFF; })) {
        return ::testing::AssertionFailure()
               << file << " a slot before the records read was written";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace sim_test
