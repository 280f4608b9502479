/*
 * Gathers what is known of each configured device and renders it, without talking to the devices.
 * CollectStatus joins the journal's last tries, the history on disk and the schedule's next read
 * into one DeviceStatus per device, and adds a mark for each sign that the device has gone quiet.
 * StatusText and StatusJson show that same list to a person and to a program, and AnyMarked
 * reduces it to yes or no. Clock broadcasts do not appear, since only the sites' device lists are
 * walked.
 */
#include "station_status.h"

#include <cstdio>
#include <ctime>

#include "archive/batch_read.h"
#include "archive/history_store.h"
#include "platform/local_time.h"
#include "platform/utf8_path.h"
#include "station_run.h"

namespace station {

namespace {

std::string DateText(int year, int month, int day) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
}

std::string MomentText(std::int64_t moment) {
    const std::tm tm = LocalTimeOf(static_cast<std::time_t>(moment));
    char text[96];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return text;
}

std::string RecordText(const HistoryRecord& record) {
    // Room for six 32-bit numbers at their longest: 66 characters, five separators and the closing
    // zero make 72.
    char text[96];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", record.day, record.month,
                  record.year, record.hour, record.minute, record.second);
    return text;
}

// The record's local time as a moment, to compare with the clock.
std::int64_t MomentOfRecord(const HistoryRecord& record) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so June 2026 is 126 and 5.
    tm.tm_year = record.year - 1900;
    tm.tm_mon = record.month - 1;
    tm.tm_mday = record.day;
    tm.tm_hour = record.hour;
    tm.tm_min = record.minute;
    tm.tm_sec = record.second;
    // Lets mktime find out whether summer time holds on that date; with 0, a summer record would
    // come out an hour off where clocks change.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string JsonAttempt(const std::optional<Attempt>& attempt) {
    // A try that never took place is null, so a reader of the JSON must expect that in place of
    // the object.
    if (!attempt) return "null";
    return "{\"time\": " + JsonString(LocalTimeText(attempt->moment)) +
           ", \"moment\": " + std::to_string(attempt->moment) +
           ", \"outcome\": " + JsonString(attempt->outcome) +
           ", \"ok\": " + (attempt->ok ? "true" : "false") +
           ", \"added\": " + std::to_string(attempt->added) +
           ", \"duration_ms\": " + std::to_string(attempt->durationMs) +
           ", \"detail\": " + JsonString(attempt->detail) + "}";
}

}  // namespace

// Without a journal the tries stay empty and the schedule starts from an empty record, but the
// history on disk is still looked at.
std::vector<DeviceStatus> CollectStatus(const StationConfig& config, Journal* journal,
                                        std::int64_t now, LocalZone& zone) {
    std::vector<DeviceStatus> devices;
    const RetryRule rule{config.retries, config.retryPauseS};
    for (const SiteConfig& site : config.sites) {
        const std::int64_t allowance =
            config.quietAllowanceS ? *config.quietAllowanceS : 2 * site.timetable.IntervalS();
        for (const int device : site.devices) {
            DeviceRecord record;
            // The same record that a starting station would build, so the next read shown follows
            // the same rules. A try cut short by a stop is still shown as the last one, though it
            // does not count here.
            if (journal != nullptr) record = RecordOf(*journal, site.name, device);
            DeviceStatus status{
                .site = site.name,
                .line = site.address.text,
                .device = device,
                .file = Utf8Of(PathFromUtf8(site.folder) / BatchFileName(device)),
                .last = journal != nullptr ? journal->Last(site.name, device) : std::nullopt,
                .lastGood =
                    journal != nullptr ? journal->LastGood(site.name, device) : std::nullopt,
            };
            // An overdue read is shown as due now: planned for 10:00 and asked at 10:07, it says
            // 10:07.
            status.nextDue = std::max(now, NextDue(site.timetable, record, rule, now, zone).at);

            auto history =
                HistoryStore::Open(HistoryPathFor(PathFromUtf8(status.file)), HistoryAccess::Look);
            if (history) {
                const HistoryResult<HistorySpan> span = history.value->Span();
                if (span) {
                    status.records = span.value.records;
                    status.newest = span.value.last;
                } else {
                    status.historyProblem = HistoryFailureText(*span.failure);
                }
            } else if (history.failure->fault != HistoryFault::Missing) {
                status.historyProblem = HistoryFailureText(*history.failure);
            }

            // A device tried without a single success is marked at once, without waiting for the
            // allowance; one never tried gets no mark here. With an allowance of 7200 s, a good
            // read 7200 s old still passes and one of 7201 s is marked.
            if (status.last && !status.lastGood) {
                status.marks.push_back("ни одного удачного чтения");
            } else if (status.lastGood && now - status.lastGood->moment > allowance) {
                status.marks.push_back("нет удачного чтения с " +
                                       MomentText(status.lastGood->moment));
            }
            // Judged apart from the reads, because a device can answer well and still have written
            // nothing new. Both marks may stand together. The limit is 24 hours, whatever the
            // site's timetable.
            if (status.newest && now - MomentOfRecord(*status.newest) > 86'400) {
                status.marks.push_back("нет новых записей с " + DateText(status.newest->year,
                                                                         status.newest->month,
                                                                         status.newest->day));
            }
            devices.push_back(std::move(status));
        }
    }
    return devices;
}

bool AnyMarked(const std::vector<DeviceStatus>& devices) {
    for (const DeviceStatus& device : devices) {
        if (!device.marks.empty()) return true;
    }
    return false;
}

std::string StatusText(const std::vector<DeviceStatus>& devices) {
    std::string text;
    for (const DeviceStatus& d : devices) {
        text += d.site + ", " + d.line + ", устройство " + std::to_string(d.device) + " (" +
                d.file + ")" + (d.marks.empty() ? "" : "  ВНИМАНИЕ") + "\n";
        text += "  последняя попытка: " +
                (d.last ? MomentText(d.last->moment) + ", " + d.last->outcome : "не было") + "\n";
        text += "  последнее удачное чтение: " +
                (d.lastGood ? MomentText(d.lastGood->moment) : "не было") + "\n";
        text += "  самая новая запись: " + (d.newest ? RecordText(*d.newest) : "нет") + "\n";
        // When a problem is shown in the brackets, the count before it is 0, since CollectStatus
        // fills in only one of the two.
        text += "  записей в истории: " + std::to_string(d.records) +
                (d.historyProblem.empty() ? "" : " (" + d.historyProblem + ")") + "\n";
        text += "  следующее чтение: " + MomentText(d.nextDue) + "\n";
        for (const std::string& mark : d.marks) text += "  ! " + mark + "\n";
    }
    return text;
}

std::string StatusJson(const std::vector<DeviceStatus>& devices) {
    std::string json = "[";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceStatus& d = devices[i];
        // The separator goes before each element, so no comma is left at the end, and an empty
        // list still gives a valid array.
        json += i == 0 ? "\n" : ",\n";
        json += "  {\"site\": " + JsonString(d.site) + ", \"line\": " + JsonString(d.line) +
                ", \"device\": " + std::to_string(d.device) + ", \"file\": " + JsonString(d.file) +
                ",\n   \"last_attempt\": " + JsonAttempt(d.last) +
                ",\n   \"last_good_read\": " + JsonAttempt(d.lastGood) +
                ",\n   \"newest_record\": " +
                (d.newest ? JsonString(RecordText(*d.newest)) : std::string("null")) +
                ", \"history_records\": " + std::to_string(d.records) + ", \"history_problem\": " +
                (d.historyProblem.empty() ? std::string("null") : JsonString(d.historyProblem)) +
                ",\n   \"next_read\": " + JsonString(LocalTimeText(d.nextDue)) +
                ", \"next_read_moment\": " + std::to_string(d.nextDue) + ", \"marks\": [";
        for (std::size_t m = 0; m < d.marks.size(); ++m) {
            json += (m == 0 ? "" : ", ") + JsonString(d.marks[m]);
        }
        json += "]}";
    }
    return json + "\n]\n";
}

}  // namespace station
