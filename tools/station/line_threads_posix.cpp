#include <QThread>
#include <memory>

#include "line_threads.h"

namespace station {

void RunTogether(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (const std::function<void()>& job : jobs) {
        threads.emplace_back(QThread::create(job));
        threads.back()->start();
    }
    for (const std::unique_ptr<QThread>& thread : threads) thread->wait();
}

}  // namespace station
