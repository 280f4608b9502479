#pragma once

#include <cstdint>

// How late the device has been seen to answer. The frame carries no request
// number, and the device answers every request it heard, in order, even
// after the master has given up on one; so when replies came later than
// the attempts that asked for them, the next request first waits as long
// as the device took, for the replies it may still owe.
class LateReplies {
  public:
    // What one request left owed to the next.
    struct Owed {
        std::int32_t horizonMs = 0;  // the latest the device was seen to answer
        std::int32_t writes = 0;     // the writes whose replies came that late
    };

    // At the start of a request: what the requests before left owed, which
    // its first wait for a quiet line covers. Starts a new account.
    Owed StartRequest();
    // A write at `writtenAtMs` (time of day) that nothing answered in time.
    void Unanswered(std::int32_t writtenAtMs);
    // Whether writes are waiting for a late reply.
    bool Waiting() const { return unanswered_ > 0; }
    // Bytes came at `atMs`: the writes waiting are answered, that late.
    void HeardAt(std::int32_t atMs);

  private:
    Owed owed_;
    // The first write since which nothing at all has come, and the writes
    // since then.
    std::int32_t unansweredSinceMs_ = 0;
    std::int32_t unanswered_ = 0;
};
