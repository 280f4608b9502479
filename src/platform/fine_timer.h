#pragma once

#include <chrono>
#include <memory>

// Pauses of a millisecond or two that end on time. Linux sleeps that
// finely as it stands; Windows sleeps a whole tick of its timer (15.6 ms by
// default) unless asked otherwise, which would stretch every pause before a
// request. One file per system implements these.

// Waits `duration` on the finest timer the system offers.
void FineSleep(std::chrono::microseconds duration);

// Held around a command that waits in short steps. Where the system has
// no fine timer of its own (Windows before 10 version 1803), it keeps the
// system's timer at 1 ms meanwhile; elsewhere it does nothing.
class FinePauses {
  public:
    FinePauses();
    ~FinePauses();
    FinePauses(const FinePauses&) = delete;
    FinePauses& operator=(const FinePauses&) = delete;

  private:
    struct Hold;
    std::unique_ptr<Hold> hold_;
};
