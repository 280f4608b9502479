/*
 * Builds a complete request in one buffer: header, data, then CRC. The address starts as the
 * device's own and becomes 0 when a clock frame carries data, which is then taken from the clock
 * instead of the caller. The CRC comes last because it covers everything before it.
 */
#include "exchange/request_frame.h"

#include <algorithm>

#include "exchange/protocol.h"

namespace {

// The clock broadcast's data area.
void FillClockData(const LocalDateTime& now, std::span<std::uint8_t> area) {
    const std::uint8_t fields[5] = {
        static_cast<std::uint8_t>(now.second), static_cast<std::uint8_t>(now.minute),
        static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.day),
        static_cast<std::uint8_t>(now.month)};
    // An area of 3 bytes gets second, minute and hour; in one of 7 the last two bytes keep their
    // zeros.
    std::copy_n(fields, std::min<std::size_t>(area.size(), 5), area.begin());
}

}  // namespace

std::optional<RequestFrame> BuildRequestFrame(std::int32_t deviceIndex, std::uint8_t function,
                                              std::int32_t dataLength, const std::uint8_t* data,
                                              Clock& clock) {
    if (!IsAllowedFunction(function) || dataLength < 0) return std::nullopt;
    RequestFrame frame;
    frame.bytes.assign(static_cast<std::size_t>(dataLength) + kFrameOverhead, 0);
    std::uint8_t* const bytes = frame.bytes.data();
    // Adding as unsigned keeps the sum defined for every index; index 0 gives address 1.
    bytes[0] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(deviceIndex) + 1u);
    bytes[1] = function;
    const std::span<std::uint8_t> area(bytes + 2, static_cast<std::size_t>(dataLength));
    if (function == function_code::kClock && dataLength != 0) {
        // Sent to every device at once.
        bytes[0] = 0;
        FillClockData(clock.Now(), area);
    } else if (dataLength != 0) {
        std::copy_n(data, dataLength, area.begin());
    }
    const std::uint16_t crc = Crc16(frame.Length() - 2, bytes);
    // Low byte first: a CRC of 0x1234 goes out as 0x34, 0x12.
    bytes[2 + dataLength] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[3 + dataLength] = static_cast<std::uint8_t>(crc >> 8);
    return frame;
}
