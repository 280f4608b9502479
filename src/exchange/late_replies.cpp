#include "exchange/late_replies.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

// A device later than this is not waited for: its reply is taken for lost.
constexpr std::int32_t kLongestLateMs = 10 * 60 * 1000;

}  // namespace

LateReplies::Owed LateReplies::StartRequest() {
    const Owed owed = owed_;
    owed_ = {};
    unanswered_ = 0;
    return owed;
}

void LateReplies::Unanswered(std::int32_t writtenAtMs) {
    if (unanswered_ == 0) unansweredSinceMs_ = writtenAtMs;
    ++unanswered_;
}

void LateReplies::HeardAt(std::int32_t atMs) {
    if (unanswered_ == 0) return;
    std::int32_t late = atMs - unansweredSinceMs_;
    if (late < 0) late += kMsPerDay;
    owed_.horizonMs = std::max(owed_.horizonMs, std::min(late, kLongestLateMs));
    owed_.writes += unanswered_;
    unanswered_ = 0;
}
