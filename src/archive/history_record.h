#pragma once

#include <cstdint>
#include <string>

// A record of the device history: an archive record with the year it was
// given when it went into the history (the archive file stores no year).
// Local time as the device stamped it.
struct HistoryRecord {
    int year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t data0 = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data7 = 0;

    friend auto operator<=>(const HistoryRecord&, const HistoryRecord&) = default;
};

// A calendar date with its year.
struct HistoryDate {
    int year = 0;
    int month = 0;
    int day = 0;

    friend auto operator<=>(const HistoryDate&, const HistoryDate&) = default;
};
