#pragma once

#include <ctime>

// The local calendar time now; with `nanoseconds`, also the fraction of the
// current second. One file per system implements it.
std::tm LocalNow(long* nanoseconds);
// The local calendar time of a moment, such as a file's modification time.
std::tm LocalTimeOf(std::time_t seconds);
