#pragma once

// The fine pauses of Windows over the system calls they make, as a seam,
// so that tests see which calls a pause makes on a system with or without
// a high-resolution timer (Windows only).

#include <windows.h>

#include <chrono>

class TimerCalls {
  public:
    virtual ~TimerCalls() = default;
    // CreateWaitableTimerExW with CREATE_WAITABLE_TIMER_HIGH_RESOLUTION;
    // nullptr where the system has no such timer.
    virtual HANDLE CreateHighResolutionTimer() = 0;
    virtual void CloseTimer(HANDLE timer) = 0;
    // SetWaitableTimer `due` (in 100 ns, negative: from now), then waits
    // for it.
    virtual void WaitTimer(HANDLE timer, LONGLONG due) = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    virtual void BeginPeriod(UINT milliseconds) = 0;
    virtual void EndPeriod(UINT milliseconds) = 0;
};

// The real calls.
TimerCalls& SystemTimerCalls();

// One thread's pauses: on a high-resolution waitable timer of its own when
// the system has one, else Sleep in whole milliseconds, rounded up.
class FineSleeper {
  public:
    explicit FineSleeper(TimerCalls& calls);
    ~FineSleeper();
    FineSleeper(const FineSleeper&) = delete;
    FineSleeper& operator=(const FineSleeper&) = delete;

    void Sleep(std::chrono::microseconds duration);
    bool HighResolution() const { return timer_ != nullptr; }

  private:
    TimerCalls& calls_;
    HANDLE timer_;
};

// Around a command: timeBeginPeriod(1) and timeEndPeriod(1) where the
// system has no high-resolution timer, so that Sleep(1) sleeps about 1 ms;
// nothing where it has one, since the system's timer is then left alone.
class FinePeriodHold {
  public:
    explicit FinePeriodHold(TimerCalls& calls);
    ~FinePeriodHold();
    FinePeriodHold(const FinePeriodHold&) = delete;
    FinePeriodHold& operator=(const FinePeriodHold&) = delete;

    bool Raised() const { return raised_; }

  private:
    TimerCalls& calls_;
    bool raised_ = false;
};
