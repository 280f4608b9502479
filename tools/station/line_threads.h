#pragma once

#include <functional>
#include <vector>

namespace station {

// Runs each job on a thread of its own and returns once all have ended. On
// Linux the threads are Qt's, since the serial port component there is a
// Qt object that wants a thread Qt knows.
void RunTogether(const std::vector<std::function<void()>>& jobs);

}  // namespace station
