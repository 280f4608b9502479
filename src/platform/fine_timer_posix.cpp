/*
 * Pauses through the standard thread sleep, and FinePauses holds nothing.
 */
#include <thread>

#include "platform/fine_timer.h"

void FineSleep(std::chrono::microseconds duration) { std::this_thread::sleep_for(duration); }

struct FinePauses::Hold {};

FinePauses::FinePauses() = default;
FinePauses::~FinePauses() = default;
