/*
 * Turns console stop events into a flag to poll.
 */
#include <windows.h>

#include <atomic>

#include "stop_signals.h"

namespace station {

namespace {

// Atomic, since Windows calls the handler on another thread.
std::atomic<bool> stopCame{false};

BOOL WINAPI NoteStop(DWORD) {
    stopCame.store(true);
    return TRUE;
}

}  // namespace

void CatchStopRequests() { ::SetConsoleCtrlHandler(NoteStop, TRUE); }

bool StopRequestCame() { return stopCame.load(); }

}  // namespace station
