/*
 * Carries a stop request from any thread to the threads that use the lines. StopFlag records the
 * request and wakes its waiters; StoppableLine and StoppableClock ask GivingUp at each read, sleep
 * or reading of the time. Until the grace is over they pass the calls on, afterwards they cut the
 * waiting short.
 */
#include "site_line.h"

#include "serial/line_address.h"
#include "serial/make_line.h"

namespace station {

void StopFlag::Request() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Only the first request sets the time, so repeated ones do not lengthen the grace. The
        // flag changes under the mutex, so a waiter cannot miss the wake-up.
        if (!requested_.load()) requestedAt_ = std::chrono::steady_clock::now();
        requested_.store(true);
    }
    changed_.notify_all();
}

std::chrono::steady_clock::time_point StopFlag::RequestedAt() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requestedAt_;
}

bool StopFlag::WaitFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, duration, [this] { return requested_.load(); });
}

std::unique_ptr<SerialLine> MakeSiteLine(const LineAddress& address, std::string* why) {
    // The config has checked the address; the line's own parse makes it.
    const ParsedAddress parsed = ::ParseLineAddress(address.text);
    if (!parsed.address) {
        *why = parsed.error;
        return nullptr;
    }
    return MakeLine(*parsed.address);
}

// Callers set these fields on the wrapper, so they are copied before each call that may depend on
// them.
void StoppableLine::PassSettings() {
    line_->BaudRate = BaudRate;
    line_->Parity = Parity;
    line_->StopBits = StopBits;
    line_->Port = Port;
    line_->Timeouts = Timeouts;
    line_->NetTimeoutMs = NetTimeoutMs;
}

bool GivingUp(const StopFlag& stop, std::chrono::milliseconds grace) {
    return stop.Requested() && std::chrono::steady_clock::now() - stop.RequestedAt() >= grace;
}

std::int32_t StoppableClock::TimeOfDayMs() {
    // The lead grows with each reading: a clock standing at 1 000 ms gives 11 000, then 21 000.
    if (GivingUp(stop_, grace_)) aheadMs_ = (aheadMs_ + 10'000) % kMsPerDay;
    return static_cast<std::int32_t>((clock_.TimeOfDayMs() + aheadMs_) % kMsPerDay);
}

void StoppableClock::SleepFor(std::chrono::microseconds duration) {
    if (!GivingUp(stop_, grace_)) clock_.SleepFor(duration);
}

void StoppableLine::Open() {
    PassSettings();
    line_->Open();
}

void StoppableLine::ClearBuffer(bool input, bool output) {
    PassSettings();
    line_->ClearBuffer(input, output);
}

int StoppableLine::Write(const void* buffer, int n) {
    PassSettings();
    return line_->Write(buffer, n);
}

int StoppableLine::Read(void* buffer, int n) {
    if (GivingUp(stop_, grace_)) return 0;
    PassSettings();
    return line_->Read(buffer, n);
}

}  // namespace station
