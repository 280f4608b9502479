// The pause on the time of day, in virtual time.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exchange_fixture.h"

namespace exchange_test {
namespace {

struct PauseCase {
    const char* name;
    std::int64_t startMs;  // time of day when the pause begins
    std::int32_t ms;
    // Virtual time the pause may take, in microseconds.
    std::int64_t minUs;
    std::int64_t maxUs;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

constexpr std::int64_t kNoon = 12 * 3'600'000LL;

const PauseCase kPauseCases[] = {
    {"Zero", kNoon, 0, 0, 0},
    {"Negative", kNoon, -5, 0, 0},
    {"MostNegative", kNoon, INT32_MIN, 0, 0},
    {"OneMillisecond", kNoon, 1, 1'000, 2'000},
    {"TxDelay", kNoon, 25, 25'000, 26'000},
    {"FailurePause", kNoon, 300, 300'000, 301'000},
    {"FromMidnight", 0, 25, 25'000, 26'000},
    {"SpansMidnight", 86'399'990, 25, 25'000, 26'000},
    {"EndsAtMidnight", 86'399'975, 25, 25'000, 26'000},
    {"StartsInLastMillisecond", 86'399'999, 300, 300'000, 301'000},
};

class PauseTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(PauseTest, WaitsTheRequestedTime) {
    const PauseCase& c = GetParam();
    TestClock clock(c.startMs);
    ScriptedMessageBoxes messages;
    FakePort port{clock};
    TComPortClass exchange(port, messages, clock);

    exchange.Pause(c.ms);

    EXPECT_GE(clock.ElapsedUs(), c.minUs);
    EXPECT_LE(clock.ElapsedUs(), c.maxUs);
    if (c.ms > 0) {
        // The wait gives the processor away between two readings of the
        // clock instead of spinning on it.
        EXPECT_GT(clock.sleeps, 0);
        EXPECT_LE(clock.readings, clock.sleeps + 2);
    } else {
        EXPECT_EQ(clock.sleeps, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Pauses, PauseTest, ::testing::ValuesIn(kPauseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace exchange_test
