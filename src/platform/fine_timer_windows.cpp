/*
 * Pauses a thread on a high-resolution waitable timer when one can be created, and otherwise with
 * Sleep. FineSleep keeps one FineSleeper per thread, while FinePauses owns a FinePeriodHold, which
 * probes for the same kind of timer and raises the system's timer period only when there is none.
 * Both reach the system through the one shared TimerCalls object.
 */
#include "platform/fine_timer_windows.h"

#include <timeapi.h>

#include "platform/fine_timer.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

class RealTimerCalls final : public TimerCalls {
  public:
    HANDLE CreateHighResolutionTimer() override {
        return ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
    }
    void CloseTimer(HANDLE timer) override { ::CloseHandle(timer); }
    void WaitTimer(HANDLE timer, LONGLONG due) override {
        LARGE_INTEGER when;
        when.QuadPart = due;
        // Waits only when the timer was set, since an infinite wait on an unset timer might not
        // end.
        if (::SetWaitableTimer(timer, &when, 0, nullptr, nullptr, FALSE)) {
            ::WaitForSingleObject(timer, INFINITE);
        }
    }
    void Sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
    void BeginPeriod(UINT milliseconds) override { ::timeBeginPeriod(milliseconds); }
    void EndPeriod(UINT milliseconds) override { ::timeEndPeriod(milliseconds); }
};

// Whether the system has high-resolution timers, asked once.
bool HasHighResolutionTimer(TimerCalls& calls) {
    const HANDLE timer = calls.CreateHighResolutionTimer();
    if (timer == nullptr) return false;
    calls.CloseTimer(timer);
    return true;
}

}  // namespace

TimerCalls& SystemTimerCalls() {
    static RealTimerCalls calls;
    return calls;
}

FineSleeper::FineSleeper(TimerCalls& calls)
    : calls_(calls), timer_(calls.CreateHighResolutionTimer()) {}

FineSleeper::~FineSleeper() {
    if (timer_ != nullptr) calls_.CloseTimer(timer_);
}

void FineSleeper::Sleep(std::chrono::microseconds duration) {
    // A negative pause becomes zero; negated below, it would turn positive, which SetWaitableTimer
    // reads as an absolute time.
    const long long us = duration.count() < 0 ? 0 : duration.count();
    if (timer_ != nullptr) {
        // One microsecond is ten units, so 1500 us becomes -15000.
        calls_.WaitTimer(timer_, -us * 10);
        return;
    }
    // 1 us and 1000 us both give 1 ms, 1001 us gives 2.
    calls_.Sleep(static_cast<DWORD>((us + 999) / 1000));
}

FinePeriodHold::FinePeriodHold(TimerCalls& calls) : calls_(calls) {
    raised_ = !HasHighResolutionTimer(calls);
    if (raised_) calls_.BeginPeriod(1);
}

FinePeriodHold::~FinePeriodHold() {
    // Each timeBeginPeriod needs a timeEndPeriod with the same value.
    if (raised_) calls_.EndPeriod(1);
}

void FineSleep(std::chrono::microseconds duration) {
    // A timer per thread: a waitable timer is waited on by one thread at a
    // time.
    thread_local FineSleeper sleeper(SystemTimerCalls());
    sleeper.Sleep(duration);
}

struct FinePauses::Hold {
    FinePeriodHold period{SystemTimerCalls()};
};

FinePauses::FinePauses() : hold_(std::make_unique<Hold>()) {}
FinePauses::~FinePauses() = default;
