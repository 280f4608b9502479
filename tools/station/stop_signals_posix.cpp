/*
 * Turns SIGTERM and SIGINT into a flag that the program polls.
 */
#include <signal.h>

#include "stop_signals.h"

namespace station {

namespace {

// Of a type that a signal handler may write.
volatile sig_atomic_t stopCame = 0;

void NoteStop(int) { stopCame = 1; }

}  // namespace

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool StopRequestCame() { return stopCame != 0; }

}  // namespace station
