// Writes the seed inputs of the fuzz targets, one folder per target:
//
//   orbi3-fuzz-seeds CORPUS_DIR
//
// Device replies and archives come from the simulator, which shares no
// code with the program's exchange, so that a seed is what a device sends
// rather than what the code under test expects. The seeds are checked in;
// this program documents how they were made and remakes them after a
// format change. Inputs that the fuzzers found are kept beside them under
// their libFuzzer names.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_merge.h"
#include "exchange/comportclass.h"
#include "sim/simulator.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path corpusRoot;

void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = corpusRoot / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes WithCrc(Bytes bytes) {
    sim::AppendCrc(bytes);
    return bytes;
}

Bytes Repeat(int times, const Bytes& bytes) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

Bytes BlockRequest(std::uint8_t address, std::uint8_t block) {
    return WithCrc({address, sim::kFunctionBlock, 0, block});
}

// What a healthy device 1 with this archive answers to a frame.
Bytes DeviceReply(const sim::Archive& archive, const Bytes& request) {
    sim::Bus bus;
    bus.AddDevice(1, archive);
    return bus.Answer(request).bytes;
}

// ------------------------------------------------------------ exchange_reply

// Header: function selector, number of data bytes, reply buffer (0: 133).
constexpr std::uint8_t kBlock = 0x00;
std::uint8_t Selector(std::uint8_t function) {
    for (std::size_t i = 0; i < AllowedFunctions.size(); ++i) {
        if (AllowedFunctions[i] == function) return static_cast<std::uint8_t>(0x80 | i);
    }
    throw std::logic_error("not an allowed function");
}

void ExchangeSeeds(const sim::Archive& archive) {
    const std::string target = "exchange_reply";
    const Bytes good = DeviceReply(archive, BlockRequest(1, 1));
    const Bytes block = {kBlock, 2, 0};
    Bytes badCrc = good;
    badCrc.back() ^= 0xFF;

    Write(target, "block_reply", Concat({block, good}));
    Write(target, "silence", block);
    Write(target, "exception_busy", Concat({block, {0x01, 0xC3, 0x06}}));
    Write(target, "exception_code_zero", Concat({block, WithCrc({0x01, 0xC3, 0x00})}));
    Write(target, "short_count", Concat({block, WithCrc({0x01, 0x43, 0x02, 0xAA, 0xBB})}));
    Write(target, "count_past_buffer",
          Concat({block, WithCrc(Concat({{0x01, 0x43, 0xFF}, Bytes(255, 0x5C)}))}));
    Write(target, "other_address",
          Concat({block, WithCrc(Concat({{0x02}, {good.begin() + 1, good.end() - 2}}))}));
    Write(target, "bad_crc_then_good", Concat({block, badCrc, good}));
    Write(target, "bad_crc_always", Concat({block, Repeat(10, badCrc)}));
    Write(target, "head_only_then_good", Concat({block, {good.begin(), good.begin() + 3}, good}));
    Write(target, "partial_then_good", Concat({block, {good.begin(), good.begin() + 70}, good}));
    Write(target, "foreign_function_always",
          Concat({block, Repeat(5, WithCrc({0x01, 0x03, 0x02, 0xAA, 0xBB}))}));
    Write(target, "one_byte_head", Concat({block, {0x01}}));
    Write(target, "exactly_fits_buffer", Concat({{kBlock, 2, 5}, WithCrc({0x01, 0x43, 0x00})}));
    Write(target, "fixed_eight",
          Concat({{Selector(0x0F), 2, 0}, WithCrc({0x01, 0x0F, 0x03, 1, 2, 3})}));
    Write(target, "echo", Concat({{Selector(0x0E), 2, 0}, WithCrc({0x01, 0x0E, 0x00, 0x01})}));
    Write(target, "discrete_echo_too_long",
          Concat({{Selector(0x05), 200, 0}, WithCrc(Concat({{0x01, 0x05, 0x00}, Bytes(199, 0)}))}));
    Write(target, "no_reply_function", {Selector(0x45), 2, 0});
    Write(target, "clock_broadcast", {Selector(0x46), 5, 0});
}

// ------------------------------------------------------------ archive_merge

Bytes FileOf(const ArchiveImage& image) {
    const auto bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
}

// The file with another NextWriteOffset, least significant byte first.
Bytes WithOffset(Bytes file, std::int32_t offset) {
    const auto value = static_cast<std::uint32_t>(offset);
    for (int i = 0; i < 4; ++i) file[kRingBytes + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}

Bytes DeviceBytes(const sim::Archive& archive, int blocks = sim::kBlockCount) {
    return {archive.begin(), archive.begin() + blocks * sim::kBlockSize};
}

// A file after a read of the whole device archive into a new file.
ArchiveImage ReadIntoNewFile(const sim::Archive& device) {
    ArchiveImage image = ArchiveImage::NeverFilled();
    ArchiveMerge merge(image);
    for (int block = 1; block <= kBlockCount; ++block) {
        merge.TakeBlock(block, std::span<const std::uint8_t, kBlockBytes>(
                                   device.data() + (block - 1) * kBlockBytes, kBlockBytes));
    }
    return image;
}

// The device's archive as it was `recordsAgo` records ago.
sim::Archive AsItWas(const sim::Archive& now, int recordsAgo) {
    sim::Archive then = sim::EmptyArchive();
    std::memcpy(then.data(), now.data() + recordsAgo * sim::kRecordSize,
                static_cast<std::size_t>(sim::kArchiveSize - recordsAgo * sim::kRecordSize));
    return then;
}

void ArchiveSeeds(const sim::Archive& device) {
    const std::string target = "archive_merge";
    const Bytes neverFilled = FileOf(ArchiveImage::NeverFilled());

    Write(target, "new_file_empty_device", neverFilled);
    Write(target, "new_file_full_device", Concat({neverFilled, DeviceBytes(device)}));
    Write(target, "new_file_error_at_block_10", Concat({neverFilled, DeviceBytes(device), {10}}));
    Write(target, "new_file_error_at_block_1", Concat({neverFilled, DeviceBytes(device), {1}}));

    // The file holds the device's archive as it was 36 records ago: the
    // newest stored record is record 5 of block 3.
    const ArchiveImage older = ReadIntoNewFile(AsItWas(device, 36));
    Write(target, "match_at_block_3_record_5", Concat({FileOf(older), DeviceBytes(device, 3)}));
    const ArchiveImage same = ReadIntoNewFile(device);
    Write(target, "match_at_block_1_record_1", Concat({FileOf(same), DeviceBytes(device, 1)}));
    Write(target, "filled_error_at_block_2", Concat({FileOf(older), DeviceBytes(device), {2}}));

    // Another device: nothing matches, all 1024 records go in.
    Write(target, "no_match", Concat({FileOf(same), DeviceBytes(sim::GenerateArchive(99))}));

    // One new record into a file whose next slot is the last.
    ArchiveImage lastSlot = ReadIntoNewFile(AsItWas(device, 1));
    ArchiveImage wrapped = lastSlot;
    for (int slot = 0; slot < kRingSlots; ++slot) {
        wrapped.Ring[static_cast<std::size_t>(slot)] =
            lastSlot.Ring[static_cast<std::size_t>((slot + 1) % kRingSlots)];
    }
    wrapped.NextWriteOffset = kRingBytes - kRecordSize;
    Write(target, "append_wraps_at_8184", Concat({FileOf(wrapped), DeviceBytes(device, 1)}));

    // Records that are invalid, all zero, or carry no time at all.
    sim::Archive odd = device;
    const std::uint8_t invalid[8] = {0x11, 0x22, 60, 60, 24, 0, 0, 0x33};
    const std::uint8_t zero[8] = {0x44, 0, 0, 0, 0, 0, 0, 0x55};
    const std::uint8_t noTime[8] = {0x66, 0x77, 255, 255, 255, 255, 255, 0x88};
    std::memcpy(odd.data(), invalid, 8);
    std::memcpy(odd.data() + 8, zero, 8);
    std::memcpy(odd.data() + 16, noTime, 8);
    Write(target, "odd_records_new_file", Concat({neverFilled, DeviceBytes(odd, 2)}));
    Write(target, "odd_records_filled", Concat({FileOf(same), DeviceBytes(odd, 2)}));

    // A filled file whose newest slot was never written.
    ArchiveImage blankNewest = same;
    blankNewest.NextWriteOffset = 512;
    blankNewest.Ring[63] = ArchiveRecord{};
    Write(target, "newest_slot_blank", Concat({FileOf(blankNewest), DeviceBytes(device, 1)}));

    Write(target, "damaged_offset_8192", WithOffset(neverFilled, kRingBytes));
    Write(target, "damaged_offset_unaligned", WithOffset(FileOf(same), 3));
    Write(target, "short_file", Bytes(neverFilled.begin(), neverFilled.end() - 1));
}

// ------------------------------------------------------------ sim_request

// A chunk as one read of the line delivers it; `silence` ends it with a
// quiet line.
Bytes Chunk(const Bytes& bytes, bool silence = false) {
    if (bytes.size() > 0x3F) throw std::logic_error("a chunk holds at most 63 bytes");
    return Concat({{static_cast<std::uint8_t>(bytes.size() | (silence ? 0x40 : 0))}, bytes});
}

void SimSeeds() {
    const std::string target = "sim_request";
    const Bytes healthy = {0, 0};
    const Bytes request = BlockRequest(1, 1);

    Write(target, "block_request", Concat({healthy, Chunk(request)}));
    Bytes byteByByte = healthy;
    for (std::uint8_t b : BlockRequest(1, 64)) byteByByte = Concat({byteByByte, Chunk({b})});
    Write(target, "byte_by_byte", byteByByte);
    Write(target, "noise_then_request",
          Concat({healthy, Chunk(Concat({{0x43, 0x01, 0xFF, 0x00, 0x43}, request}))}));
    Write(target, "two_requests_one_chunk",
          Concat({healthy, Chunk(Concat({request, BlockRequest(1, 2)}))}));
    Write(target, "clock_broadcast",
          Concat({healthy, Chunk(WithCrc({0x00, sim::kFunctionClock, 30, 15, 12, 1, 6}))}));
    Write(target, "no_reply_function",
          Concat({healthy, Chunk(WithCrc({0x01, sim::kFunctionNoReply, 1, 2, 3, 4, 5}))}));
    Write(target, "other_function_ends_with_silence",
          Concat({healthy, Chunk(WithCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), true)}));
    Write(target, "block_0", Concat({healthy, Chunk(BlockRequest(1, 0))}));
    Write(target, "block_65", Concat({healthy, Chunk(BlockRequest(1, 65))}));
    Write(target, "bad_data", Concat({healthy, Chunk(WithCrc({0x01, 0x43, 0x01, 0x01}))}));
    Write(target, "absent_address", Concat({healthy, Chunk(BlockRequest(5, 1))}));
    Bytes badCrc = request;
    badCrc.back() ^= 0x01;
    Write(target, "bad_crc_then_silence", Concat({healthy, Chunk(badCrc, true), Chunk(request)}));
    Write(target, "split_across_silence",
          Concat({healthy, Chunk({request.begin(), request.begin() + 3}, true),
                  Chunk({request.begin() + 3, request.end()})}));
    // Device 2 with each of its faults.
    const char* const faultNames[] = {"none",      "silence", "head_only",
                                      "partial",   "bad_crc", "foreign_function",
                                      "exception", "trickle", "delay"};
    for (std::uint8_t kind = 1; kind < 9; ++kind) {
        Write(
            target, std::string("device_2_") + faultNames[kind],
            Concat({{kind, 0x86}, Chunk(BlockRequest(2, 7)), Chunk(WithCrc({0x02, 0x11}), true)}));
    }
}

// ------------------------------------------------------------------ dump

void DumpSeeds(const sim::Archive& device) {
    const std::string target = "dump";
    const Bytes neverFilled = FileOf(ArchiveImage::NeverFilled());
    const ArchiveImage full = ReadIntoNewFile(device);

    Write(target, "never_filled", neverFilled);
    Write(target, "full_after_first_read", FileOf(full));
    Write(target, "with_tail", Concat({FileOf(full), {1, 2, 3, 4}}));
    Write(target, "short_file", Bytes(neverFilled.begin(), neverFilled.end() - 1));

    // Markers in the middle of the ring, after a later read.
    ArchiveImage later = full;
    {
        ArchiveMerge merge(later);
        const sim::Archive newer = sim::GenerateArchive(5, {0, 0, 9, 1, 1}, 40);
        merge.TakeBlock(1, std::span<const std::uint8_t, kBlockBytes>(newer.data(), kBlockBytes));
        merge.AppendStaged();
    }
    Write(target, "markers_mid_ring", FileOf(later));

    // Every kind of slot: fields of 100 and more, no time, all zero.
    ArchiveImage odd = later;
    odd.Ring[10] = {0x01, 0x02, 100, 200, 255, 1, 1, 0x03};
    odd.Ring[11] = {0x04, 0x05, 255, 255, 255, 255, 255, 0x06};
    odd.Ring[12] = {0, 0, 0, 0, 0, 0, 0, 0};
    odd.Ring[13] = {0x07, 0x08, 59, 59, 23, 0, 13, 0x09};
    Write(target, "odd_slots", FileOf(odd));

    Write(target, "damaged_offset_unaligned", WithOffset(FileOf(full), 4));
    Write(target, "damaged_offset_negative", WithOffset(FileOf(full), -2));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    corpusRoot = argv[1];
    try {
        const sim::Archive device = sim::GenerateArchive(1);
        ExchangeSeeds(device);
        ArchiveSeeds(device);
        SimSeeds();
        DumpSeeds(device);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
