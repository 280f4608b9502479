// The schedule on a virtual clock: every and at, catch-up, retries, the days
// of a clock change and the computer's clock set back. The zone is a fixed
// table, so the cases mean the same on any computer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "schedule.h"

namespace {

using station::DeviceRecord;
using station::Due;
using station::LocalDate;
using station::RetryRule;
using station::Timetable;

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t DaysOf(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalDate DateOfDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

std::int64_t Utc(int y, int mo, int d, int h, int mi) {
    return DaysOf(y, mo, d) * 86'400 + h * 3600 + mi * 60;
}

// Central Europe in 2026: UTC+1, summer time (UTC+2) from 29 March 01:00 UTC
// (02:00 local jumps to 03:00) to 25 October 01:00 UTC (03:00 falls back
// to 02:00).
class CentralEurope2026 final : public station::LocalZone {
  public:
    std::int64_t MomentOf(const LocalDate& date, int minute) override {
        const std::int64_t local = DaysOf(date.year, date.month, date.day) * 86'400 + minute * 60;
        std::optional<std::int64_t> best;
        for (const std::int64_t offset : {3600, 7200}) {
            const std::int64_t moment = local - offset;
            if (OffsetAt(moment) == offset && (!best || moment < *best)) best = moment;
        }
        if (best) return *best;
        return kSpring;  // in the gap the spring change skips
    }
    LocalDate DateAt(std::int64_t moment) override {
        const std::int64_t local = moment + OffsetAt(moment);
        return DateOfDays(local >= 0 ? local / 86'400 : (local - 86'399) / 86'400);
    }
    static std::int64_t Local(int y, int mo, int d, int h, int mi) {
        const std::int64_t guess = Utc(y, mo, d, h, mi) - 3600;
        return Utc(y, mo, d, h, mi) - OffsetAt(guess);
    }

  private:
    static constexpr std::int64_t kSpring = 1774746000;  // 2026-03-29 01:00 UTC
    static constexpr std::int64_t kAutumn = 1792890000;  // 2026-10-25 01:00 UTC
    static std::int64_t OffsetAt(std::int64_t moment) {
        return moment >= kSpring && moment < kAutumn ? 7200 : 3600;
    }
};

TEST(StationZone, TheTableIsTheOneMeant) {
    EXPECT_EQ(Utc(2026, 3, 29, 1, 0), 1774746000);
    EXPECT_EQ(Utc(2026, 10, 25, 1, 0), 1792890000);
    CentralEurope2026 zone;
    EXPECT_EQ(zone.MomentOf({2026, 6, 12}, 6 * 60), Utc(2026, 6, 12, 4, 0));
    EXPECT_EQ(zone.DateAt(Utc(2026, 6, 12, 23, 30)), (LocalDate{2026, 6, 13}));
    EXPECT_EQ(station::NextDay({2028, 2, 28}), (LocalDate{2028, 2, 29}));
    EXPECT_EQ(station::NextDay({2026, 12, 31}), (LocalDate{2027, 1, 1}));
}

#ifndef _WIN32
// The computer's zone reads the clock changes as the table does, with the
// zone set to Berlin's.
TEST(StationZone, TheSystemZoneAgreesWithTheTableAcrossClockChanges) {
    const char* saved = std::getenv("TZ");
    const std::string before = saved == nullptr ? "" : saved;
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    station::SystemZone system;
    CentralEurope2026 table;
    for (const LocalDate date : {LocalDate{2026, 3, 29}, LocalDate{2026, 10, 25},
                                 LocalDate{2026, 6, 12}, LocalDate{2026, 12, 31}}) {
        for (const int minute : {0, 90, 150, 180, 210, 359, 1439}) {
            EXPECT_EQ(system.MomentOf(date, minute), table.MomentOf(date, minute))
                << date.year << "-" << date.month << "-" << date.day << " minute " << minute;
        }
    }
    EXPECT_EQ(system.DateAt(Utc(2026, 3, 28, 23, 30)), (LocalDate{2026, 3, 29}));
    if (saved == nullptr) {
        ::unsetenv("TZ");
    } else {
        ::setenv("TZ", before.c_str(), 1);
    }
    ::tzset();
}
#endif

Timetable Every(std::int64_t seconds) { return {.everyS = seconds, .atMinutes = {}}; }
Timetable At(std::vector<int> minutes) { return {.everyS = 0, .atMinutes = std::move(minutes)}; }

constexpr int H = 60;                           // minutes of an hour, for the at times
const std::int64_t T = Utc(2026, 6, 12, 4, 0);  // 06:00 local, summer time

struct DueCase {
    const char* name;
    Timetable timetable;
    DeviceRecord record;
    std::int64_t now;
    std::int64_t due;
    bool retry;
};

const RetryRule kRule{.retries = 3, .pauseS = 300};

DeviceRecord Round(std::int64_t start, int failed = 0, std::int64_t lastTry = -1) {
    return {.roundStart = start, .failedTries = failed, .lastTry = lastTry < 0 ? start : lastTry};
}

const DueCase kDueCases[] = {
    {"NeverTriedIsReadAtOnce", Every(6 * 3600), {}, T, T, false},
    {"EveryWaitsItsInterval", Every(6 * 3600), Round(T), T + 3600, T + 6 * 3600, false},
    {"MissedWhileNotRunningIsDueNowOnce", Every(6 * 3600), Round(T), T + 30 * 3600, T + 6 * 3600,
     false},
    {"AFailedTryIsRetriedAfterThePause", Every(6 * 3600), Round(T, 1, T + 10), T + 20, T + 310,
     true},
    {"TheThirdRetry", Every(6 * 3600), Round(T, 3, T + 900), T + 901, T + 1200, true},
    {"AfterTheLastRetryTheNextDueRead", Every(6 * 3600), Round(T, 4, T + 1200), T + 1201,
     T + 6 * 3600, false},
    {"ARetryLaterThanTheNextDueReadGivesWay", Every(600), Round(T, 1, T + 400), T + 401, T + 600,
     false},
    {"AtTheNextTimeTheSameDay", At({6 * H, 18 * H}), Round(T), T + 60, T + 12 * 3600, false},
    {"AtTheNextDay", At({6 * H}), Round(T), T + 60, T + 24 * 3600, false},
    {"AtMissedIsDueNowOnce", At({6 * H, 18 * H}), Round(T), T + 3 * 86'400, T + 12 * 3600, false},
    {"EveryIsRealTimeAcrossTheSpringChange", Every(3600),
     Round(CentralEurope2026::Local(2026, 3, 29, 1, 30)), Utc(2026, 3, 29, 0, 31),
     Utc(2026, 3, 29, 1, 30), false},
    {"AtAcrossTheSpringChangeIsTwentyThreeHoursOn", At({6 * H}),
     Round(CentralEurope2026::Local(2026, 3, 28, 6, 0)), Utc(2026, 3, 28, 6, 0),
     Utc(2026, 3, 29, 4, 0), false},
    {"AnAtTimeTheSpringChangeSkipsIsTheChange", At({2 * H + 30}),
     Round(CentralEurope2026::Local(2026, 3, 28, 2, 30)), Utc(2026, 3, 28, 2, 0),
     Utc(2026, 3, 29, 1, 0), false},
    {"AnAtTimeTheAutumnChangeShowsTwiceIsReadOnce", At({2 * H + 30}),
     Round(Utc(2026, 10, 25, 0, 30)), Utc(2026, 10, 25, 0, 31), Utc(2026, 10, 26, 1, 30), false},
    {"AtAcrossTheAutumnChangeIsTwentyFiveHoursOn", At({6 * H}), Round(Utc(2026, 10, 24, 4, 0)),
     Utc(2026, 10, 24, 5, 0), Utc(2026, 10, 25, 5, 0), false},
    {"EveryAfterTheClockWasSetBack", Every(6 * 3600), Round(T + 86'400), T, T + 6 * 3600, false},
    {"AtAfterTheClockWasSetBack", At({6 * H, 18 * H}), Round(T + 86'400 + 12 * 3600), T + 3600,
     T + 12 * 3600, false},
    {"ARetryAfterTheClockWasSetBack", Every(6 * 3600), Round(T + 86'400, 1, T + 86'400), T, T + 300,
     true},
};

class StationSchedule : public ::testing::TestWithParam<DueCase> {};

TEST_P(StationSchedule, GivesTheNextDueRead) {
    const DueCase& c = GetParam();
    CentralEurope2026 zone;
    const Due due = station::NextDue(c.timetable, c.record, kRule, c.now, zone);
    EXPECT_EQ(due.at, c.due) << "off by " << due.at - c.due << " s";
    EXPECT_EQ(due.retry, c.retry);
}

INSTANTIATE_TEST_SUITE_P(Cases, StationSchedule, ::testing::ValuesIn(kDueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A station that was off for days: one read at start, then on its interval
// from there; a device that keeps failing: the retries, then the next read.
TEST(StationSchedule, RunsOnAVirtualClock) {
    CentralEurope2026 zone;
    const Timetable timetable = Every(6 * 3600);
    DeviceRecord record = Round(T);
    std::int64_t now = T + 3 * 86'400;
    std::vector<std::pair<std::int64_t, bool>> tries;
    // The device answers only from the third try of the second read on.
    int tryCount = 0;
    while (tries.size() < 7) {
        const Due due = station::NextDue(timetable, record, kRule, now, zone);
        now = std::max(now, due.at);
        ++tryCount;
        const bool ok = tryCount == 1 || tryCount >= 8;
        tries.emplace_back(now - (T + 3 * 86'400), due.retry);
        record = station::AfterTry(record, due, now, ok);
        now += 10;  // each try takes ten seconds
    }
    const std::vector<std::pair<std::int64_t, bool>> expected = {
        {0, false},              // the missed read, once, at start
        {6 * 3600, false},       // the next one, failing
        {6 * 3600 + 300, true},  // three retries, each a pause after
        {6 * 3600 + 600, true},  // the failed one began
        {6 * 3600 + 900, true},
        {12 * 3600, false},  // left until the next due read
        {12 * 3600 + 300, true},
    };
    EXPECT_EQ(tries, expected);
}

}  // namespace
