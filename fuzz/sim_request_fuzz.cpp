// The simulator taking requests off the line: the frame assembler cutting
// what the master writes into frames, and the bus answering each frame.
//
// Input: two bytes that choose the fault of device 2, then chunks.
//   byte 0  device 2's fault: FaultKind (byte % 9)
//   byte 1  its parameter: byte count, CRC damage, function or exception
//           code, exception form (bit 7)
//   then    a control byte c and up to c & 0x3F bytes, as one read of the
//           line delivers them, again and again; with bit 6 of c the line
//           falls silent after the chunk (a frame of unknown length ends)
// After the last chunk the line falls silent for good.
//
// Device 1 is healthy, device 2 has the chosen fault, no other address has
// a device. The simulator's pacing runs on real time and is left out.
//
// Invariants:
// - Every frame is a run of the bytes as written, taken in order: its first
//   byte comes right after the bytes delivered or dropped before it, and it
//   carries the arrival time of that byte.
// - Every frame is at least 4 bytes long and ends with its CRC.
// - Once the line has fallen silent for good nothing is left, and every byte
//   written was either delivered in a frame or dropped.
// - Device 1 answers every frame addressed to it, except functions 69 and
//   70, with a frame of its address that ends with its CRC: a block request
//   (6 bytes, data 0 and 1..64) with its 133-byte block reply holding that
//   block of its archive, anything else with a 5-byte exception reply.
//   Broadcasts and frames for an address without a device get no reply.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "sim/simulator.h"

namespace {

constexpr std::uint8_t kAddressHealthy = 1;
constexpr std::uint8_t kAddressFaulty = 2;

sim::Fault FaultFrom(std::uint8_t kind, std::uint8_t parameter) {
    switch (kind % 9) {
        case 1:
            return sim::Fault::Silence();
        case 2:
            return sim::Fault::HeadOnly();
        case 3:
            return sim::Fault::Partial(parameter);
        case 4:
            return sim::Fault::BadCrc(static_cast<sim::CrcDamage>(parameter % 3));
        case 5:
            return sim::Fault::ForeignFunction(parameter);
        case 6:
            return sim::Fault::ExceptionReply(parameter & 0x7F, parameter & 0x80
                                                                    ? sim::ExceptionForm::Whole
                                                                    : sim::ExceptionForm::Head);
        case 7:
            return sim::Fault::Trickle(std::chrono::microseconds(parameter), parameter % 8);
        case 8:
            return sim::Fault::Delay(std::chrono::microseconds(parameter));
        default:
            return sim::Fault::None();
    }
}

// Made once: generating an archive costs more than most inputs.
const sim::Archive& HealthyArchive() {
    static const sim::Archive archive = sim::GenerateArchive(7);
    return archive;
}
const sim::Archive& FaultyArchive() {
    static const sim::Archive archive = sim::GenerateArchive(8);
    return archive;
}

struct Line {
    sim::Bus bus;
    const sim::Archive& archive = HealthyArchive();
    sim::FrameAssembler assembler;
    std::vector<std::uint8_t> written;
    std::vector<sim::FrameAssembler::TimePoint> writtenAt;
    std::size_t delivered = 0;

    void Check(const sim::FrameAssembler::Frame& frame) {
        const std::vector<std::uint8_t>& bytes = frame.bytes;
        FUZZ_CHECK(bytes.size() >= 4);
        FUZZ_CHECK(fuzz::EndsWithCrc(bytes));
        const std::size_t at = delivered + static_cast<std::size_t>(assembler.Dropped());
        FUZZ_CHECK(at + bytes.size() <= written.size());
        FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), written.begin() + static_cast<long>(at)));
        FUZZ_CHECK(frame.arrived == writtenAt[at]);
        delivered += bytes.size();

        const sim::Reply reply = bus.Answer(bytes);
        const std::uint8_t address = bytes[0];
        const std::uint8_t function = bytes[1];
        if (address != kAddressHealthy) {
            if (address != kAddressFaulty) FUZZ_CHECK(reply.bytes.empty());
            return;
        }
        if (function == sim::kFunctionNoReply || function == sim::kFunctionClock) {
            FUZZ_CHECK(reply.bytes.empty());
            return;
        }
        const std::vector<std::uint8_t>& answer = reply.bytes;
        FUZZ_CHECK(fuzz::EndsWithCrc(answer));
        FUZZ_CHECK(answer[0] == kAddressHealthy);
        const bool blockRequest = function == sim::kFunctionBlock &&
                                  bytes.size() == sim::kBlockRequestLength && bytes[2] == 0 &&
                                  bytes[3] >= 1 && bytes[3] <= sim::kBlockCount;
        if (blockRequest) {
            FUZZ_CHECK(answer.size() == sim::kBlockReplyLength);
            FUZZ_CHECK(answer[1] == sim::kFunctionBlock && answer[2] == sim::kBlockSize);
            const auto block = sim::BlockAt(archive, bytes[3]);
            FUZZ_CHECK(std::equal(block.begin(), block.end(), answer.begin() + 3));
        } else {
            FUZZ_CHECK(answer.size() == 5);
            FUZZ_CHECK(answer[1] == (function | 0x80));
            FUZZ_CHECK(answer[2] != 0);
        }
    }

    void Drain(bool silence) {
        while (auto frame = assembler.Next(silence)) Check(*frame);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    Line line;
    line.bus.AddDevice(kAddressHealthy, line.archive);
    const std::uint8_t faultKind = input.Byte();
    const std::uint8_t faultParameter = input.Byte();
    line.bus.AddDevice(kAddressFaulty, FaultyArchive())
        .SetFault(FaultFrom(faultKind, faultParameter));

    auto now = sim::FrameAssembler::TimePoint{} + std::chrono::seconds(1);
    while (input.Left() > 0) {
        const std::uint8_t control = input.Byte();
        const auto chunk = input.Take(control & 0x3F);
        line.assembler.Push(chunk, now);
        line.written.insert(line.written.end(), chunk.begin(), chunk.end());
        line.writtenAt.insert(line.writtenAt.end(), chunk.size(), now);
        const bool silence = (control & 0x40) != 0 && !line.assembler.Empty();
        line.Drain(silence);
        now += std::chrono::microseconds(100);
    }
    line.Drain(true);
    FUZZ_CHECK(line.assembler.Empty());
    FUZZ_CHECK(line.delivered + static_cast<std::size_t>(line.assembler.Dropped()) ==
               line.written.size());
    return 0;
}
