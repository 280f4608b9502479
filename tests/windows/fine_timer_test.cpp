// The pauses of Windows by the calls they make: on a high-resolution
// waitable timer where the system has one, else Sleep with the system's
// timer raised to 1 ms around the command. Then the real calls, which must
// wait at least as long as asked (no upper bound: a busy machine runs
// late).
#include "platform/fine_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fine_timer_windows.h"

namespace {

class RecordingTimerCalls final : public TimerCalls {
  public:
    explicit RecordingTimerCalls(bool highResolution) : highResolution_(highResolution) {}

    HANDLE CreateHighResolutionTimer() override {
        calls.push_back("CreateHighResolutionTimer");
        return highResolution_ ? handle_ : nullptr;
    }
    void CloseTimer(HANDLE timer) override {
        calls.push_back(timer == handle_ ? "CloseTimer" : "CloseTimer(other)");
    }
    void WaitTimer(HANDLE timer, LONGLONG due) override {
        calls.push_back((timer == handle_ ? "WaitTimer " : "WaitTimer(other) ") +
                        std::to_string(due));
    }
    void Sleep(DWORD milliseconds) override {
        calls.push_back("Sleep " + std::to_string(milliseconds));
    }
    void BeginPeriod(UINT milliseconds) override {
        calls.push_back("BeginPeriod " + std::to_string(milliseconds));
    }
    void EndPeriod(UINT milliseconds) override {
        calls.push_back("EndPeriod " + std::to_string(milliseconds));
    }

    std::vector<std::string> calls;

  private:
    bool highResolution_;
    int object_ = 0;
    HANDLE handle_ = &object_;
};

using Calls = std::vector<std::string>;

TEST(FineTimer, WaitsOnAHighResolutionTimerInHundredsOfNanoseconds) {
    RecordingTimerCalls calls(true);
    {
        FineSleeper sleeper(calls);
        EXPECT_TRUE(sleeper.HighResolution());
        sleeper.Sleep(std::chrono::microseconds(1000));
        sleeper.Sleep(std::chrono::microseconds(250));
    }
    EXPECT_EQ(calls.calls, (Calls{"CreateHighResolutionTimer", "WaitTimer -10000",
                                  "WaitTimer -2500", "CloseTimer"}));
}

TEST(FineTimer, WithoutAHighResolutionTimerSleepsWholeMillisecondsRoundedUp) {
    RecordingTimerCalls calls(false);
    FineSleeper sleeper(calls);
    EXPECT_FALSE(sleeper.HighResolution());
    sleeper.Sleep(std::chrono::microseconds(1000));
    sleeper.Sleep(std::chrono::microseconds(1));
    sleeper.Sleep(std::chrono::microseconds(0));
    EXPECT_EQ(calls.calls, (Calls{"CreateHighResolutionTimer", "Sleep 1", "Sleep 1", "Sleep 0"}));
}

TEST(FineTimer, TheSystemTimerIsRaisedAroundACommandOnlyWithoutAHighResolutionTimer) {
    struct Case {
        bool highResolution;
        Calls expected;
    };
    const Case cases[] = {
        {true, {"CreateHighResolutionTimer", "CloseTimer"}},
        {false, {"CreateHighResolutionTimer", "BeginPeriod 1", "Sleep 1", "EndPeriod 1"}},
    };
    for (const Case& c : cases) {
        RecordingTimerCalls calls(c.highResolution);
        {
            const FinePeriodHold hold(calls);
            EXPECT_EQ(hold.Raised(), !c.highResolution);
            if (!c.highResolution) calls.Sleep(1);
        }
        EXPECT_EQ(calls.calls, c.expected) << "high resolution " << c.highResolution;
    }
}

TEST(FineTimer, TheRealPausesWaitAtLeastAsLongAsAsked) {
    const FinePauses pauses;
    SystemClock clock;
    for (const int us : {1000, 2000, 5000}) {
        const std::int64_t start = clock.MonotonicUs();
        FineSleep(std::chrono::microseconds(us));
        EXPECT_GE(clock.MonotonicUs() - start, us - 500) << us << " us";
    }
}

TEST(FineTimer, ThePreciseTimeOfDayMovesInLessThanATimerTick) {
    // The plain system time moves in ticks of 15.6 ms; the precise one by
    // a millisecond. The smallest step seen tells, however busy the
    // machine (a minute is only a guard against a hang).
    SystemClock clock;
    const std::int64_t start = clock.MonotonicUs();
    std::int32_t last = clock.TimeOfDayMs();
    std::int32_t smallest = kMsPerDay;
    for (int changes = 0; changes < 50 && clock.MonotonicUs() - start < 60'000'000;) {
        const std::int32_t now = clock.TimeOfDayMs();
        if (now == last) continue;
        if (now > last) smallest = std::min(smallest, now - last);
        last = now;
        ++changes;
    }
    EXPECT_LT(smallest, 10);
}

}  // namespace
