#pragma once

#include <ctime>

// The local calendar time now; with `nanoseconds`, also the fraction of the
// current second. One file per system implements it.
std::tm LocalNow(long* nanoseconds);
