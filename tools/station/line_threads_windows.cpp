#include <thread>

#include "line_threads.h"

namespace station {

void RunTogether(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::thread> threads;
    for (const std::function<void()>& job : jobs) threads.emplace_back(job);
    for (std::thread& thread : threads) thread.join();
}

}  // namespace station
