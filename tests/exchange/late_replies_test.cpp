// The late-reply account: what a request leaves owed to the next one.

#include "exchange/late_replies.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

constexpr std::int32_t kNoon = 12 * 3'600'000;

// Each case runs its steps inside one request, between two StartRequest calls; horizonMs and
// writes are what the second call must hand back.
struct LateCase {
    const char* name;
    std::function<void(LateReplies&)> steps;
    std::int32_t horizonMs;
    std::int32_t writes;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure, where it would
// otherwise dump the raw bytes of the struct.
void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

const LateCase kCases[] = {
    {"NothingWaitingOwesNothing", [](LateReplies& l) { l.HeardAt(kNoon); }, 0, 0},
    {"AnsweredLate",
     [](LateReplies& l) {
         l.Unanswered(kNoon);
         l.HeardAt(kNoon + 700);
     },
     700, 1},
    // Timed from the first write that nothing answered.
    {"SeveralWritesFromTheFirst",
     [](LateReplies& l) {
         l.Unanswered(kNoon);
         l.Unanswered(kNoon + 400);
         l.Unanswered(kNoon + 800);
         l.HeardAt(kNoon + 1000);
     },
     1000, 3},
    {"OnlyTheFirstBytesAnswer",
     [](LateReplies& l) {
         l.Unanswered(kNoon);
         l.HeardAt(kNoon + 300);
         // Nothing waits any more after the first HeardAt, so this one must leave the horizon at
         // 300, not stretch it to 900.
         l.HeardAt(kNoon + 900);
     },
     300, 1},
    {"TheLatestHorizonAndAllWrites",
     [](LateReplies& l) {
         l.Unanswered(kNoon);
         l.HeardAt(kNoon + 500);
         l.Unanswered(kNoon + 1000);
         // This second wait is 200 ms: the longer 500 stays as the horizon, while the write counts
         // add up, 1 + 1.
         l.HeardAt(kNoon + 1200);
     },
     500, 2},
    {"AcrossMidnight",
     [](LateReplies& l) {
         l.Unanswered(kMsPerDay - 100);
         // Times are milliseconds of the day, so 150 here lies after midnight: 100 ms before it
         // and 150 after make 250. A plain subtraction would come out negative.
         l.HeardAt(150);
     },
     250, 1},
    {"NoLongerThanTenMinutes",
     [](LateReplies& l) {
         l.Unanswered(0);
         // An hour is 3,600,000 ms; the horizon is cut to 600,000, yet the write still counts.
         l.HeardAt(60 * 60 * 1000);
     },
     10 * 60 * 1000, 1},
    {"NeverAnsweredOwesNothing", [](LateReplies& l) { l.Unanswered(kNoon); }, 0, 0},
};

class LateRepliesTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateRepliesTest, LeavesOwed) {
    LateReplies late;
    late.StartRequest();
    GetParam().steps(late);
    const LateReplies::Owed owed = late.StartRequest();
    EXPECT_EQ(owed.horizonMs, GetParam().horizonMs);
    EXPECT_EQ(owed.writes, GetParam().writes);
    // Taken once: the request after owes nothing more.
    EXPECT_EQ(late.StartRequest().horizonMs, 0);
}

INSTANTIATE_TEST_SUITE_P(Accounts, LateRepliesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes left waiting when a request ends are not answered by what comes
// during the next one.
TEST(LateRepliesTest, ANewRequestForgetsTheWaitingWrites) {
    LateReplies late;
    late.Unanswered(kNoon);
    EXPECT_TRUE(late.Waiting());
    late.StartRequest();
    EXPECT_FALSE(late.Waiting());
    late.HeardAt(kNoon + 500);
    EXPECT_EQ(late.StartRequest().writes, 0);
}

}  // namespace
