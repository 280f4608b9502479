#pragma once

#include <cstdint>
#include <functional>

// How the exchange's pieces read the line: through the exchange's own read,
// so that its observer sees every read. Stores up to `count` bytes and
// returns how many came.
using ReadBytes = std::function<std::int32_t(std::uint8_t* buffer, std::int32_t count)>;
