// orbi3-pause-bench: the overshoot of the exchange's pause before a request,
// on the system that runs it (Windows too, where orbi3-bench, which needs
// the simulator on a pseudo-terminal, does not run).
//
//   orbi3-pause-bench [COUNT]   (default 200 pauses of each length)
#include <cstdio>
#include <cstdlib>

#include "pause_overshoot.h"

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    if (count < 1 || count > 100'000) {
        std::fprintf(stderr, "usage: orbi3-pause-bench [COUNT (1..100000)]\n");
        return 2;
    }
    std::printf("TComPortClass::Pause, %d pauses each, overshoot in ms:\n", count);
    for (const int ms : {1, 5, 25}) {
        const bench::Overshoot overshoot = bench::PauseOvershoot(ms, count);
        std::printf("  TxDelay %2d ms: mean %.3f, worst %.3f\n", ms, overshoot.meanMs,
                    overshoot.worstMs);
    }
    return 0;
}
