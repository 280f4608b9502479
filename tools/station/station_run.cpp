/*
 * Runs the station. RunStation groups the configured devices by the text of their line address and
 * gives each group a thread of its own. In that thread RunLine asks the schedule which slots are
 * due, and ReadSite opens the line once per site, sends the clock and then reads the devices. The
 * results come back through SiteTries, which writes them to the journal, prints them and updates
 * the slot's record, from which the next pass works out when the device is due again. A line's
 * slots belong to its thread alone, while the journal, the stop flag and the printing are shared
 * by all of them.
 */
#include "station_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "exchange/clock_broadcast.h"
#include "exchange/comportclass.h"
#include "exchange/exchange_result.h"
#include "exchange/line_settings.h"
#include "line_threads.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "server_history/server_history.h"

namespace station {

namespace {

// A block on its way when the stop comes has this long to arrive.
constexpr std::chrono::milliseconds kStopGrace{700};

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A device of a site, or (device 0) the site's clock broadcast.
struct DeviceSlot {
    // Points into the configuration's list of sites, which must outlive the slots and stay
    // unchanged while the station runs.
    const SiteConfig* site = nullptr;
    int device = 0;
    DeviceRecord record;

    bool IsClock() const { return device == kClockDevice; }
    // The clock has one fixed time a day instead of the site's timetable. clockMinute is read
    // without a check, so a clock slot may be made only for a site that has it set.
    Timetable Schedule() const {
        return IsClock() ? Timetable{.everyS = 0, .atMinutes = {*site->clockMinute}}
                         : site->timetable;
    }
};

// Tells the journal and the output of each device's try as the batch read
// goes, and keeps the schedule's record of it.
class SiteTries final : public BatchReadListener, public ReadListener {
  public:
    SiteTries(const SiteConfig& site, std::vector<std::pair<DeviceSlot*, Due>> due,
              Journal& journal, StopFlag& stop,
              const std::function<void(const std::string&)>& print)
        : site_(site), due_(std::move(due)), journal_(journal), stop_(stop), print_(print) {
        Restart();
    }

    ReadListener& DeviceListener(int) override { return *this; }
    bool StopRequested() override { return stop_.Requested(); }
    // The try is noted before anything goes to the server, so the journal has it however the
    // sending ends.
    void DeviceDone(const BatchDeviceResult& result) override {
        Note(result.device, OutcomeWord(result, stop_.Requested()), result.Done(),
             BatchDeviceOutcome(result), result.archive.appended);
        SendToServer(result);
    }

    // Every due device failed before its read: the line did not open.
    void LineFailed(const std::string& why) {
        // The clock's slot is among the due ones as well, so a line that does not open counts as a
        // failed try of the broadcast too.
        for (const auto& [slot, due] : due_) Note(slot->device, kLineNotOpened, false, why, 0);
    }

    // Sends the clock when it is due.
    void Broadcast(TComPortClass& exchange) {
        if (std::none_of(due_.begin(), due_.end(),
                         [](const auto& item) { return item.first->IsClock(); })) {
            return;
        }
        // An exception ends here and not in ReadSite, which therefore goes on to the devices even
        // after a failed broadcast.
        try {
            const ClockBroadcast sent = BroadcastClock(exchange);
            if (sent.code == kResultOk) {
                Note(kClockDevice, kClockSentWord, true, ClockSentText(sent.sent), 0);
            } else {
                Note(kClockDevice, "ошибка", false,
                     ExchangeErrorMessage(0, sent.code, site_.address.text).text, 0);
            }
        } catch (const Exception& e) {
            Note(kClockDevice, "линия потеряна", false, e.Message(), 0);
        }
    }

  private:
    // After the device's file and history: what the shared history lacks,
    // sent under the site's name, told on a line of its own.
    void SendToServer(const BatchDeviceResult& result) {
        const std::optional<HistoryUpdate>& history = result.archive.history;
        // Needs a server for the site and a history that this read updated. How the sending ends
        // is only printed: it changes neither the slot's record nor the journal, so it brings no
        // new read of the device.
        if (site_.server.empty() || !history || !history->updated) return;
        const ServerSend send =
            SendHistoryToServer(site_.server, history->historyFile, {site_.name, result.device},
                                {site_.address.text + ", orbi3-station"});
        print_(LocalTimeText(Now()) + " " + site_.name + ", " + site_.address.text +
               ", устройство " + std::to_string(result.device) + ": " + ServerSendText(send));
    }

    // The wall clock gives the moment for the journal and the schedule; the steady one gives the
    // duration, which setting the system clock cannot distort.
    void Restart() {
        startMoment_ = Now();
        startSteady_ = std::chrono::steady_clock::now();
    }

    // Every kind of result ends here, so that the slot's record, the journal and the output tell
    // the same of a try.
    void Note(int device, const std::string& outcome, bool ok, const std::string& detail,
              int added) {
        const auto found = std::find_if(due_.begin(), due_.end(), [&](const auto& item) {
            return item.first->device == device;
        });
        if (found == due_.end()) return;
        DeviceSlot& slot = *found->first;
        // Must be worked out before AfterTry replaces the record. A retry after two failed tries
        // is number 3; a read that starts a new round is number 1.
        const bool retry = found->second.retry && slot.record.roundStart;
        const int tryNumber = retry ? slot.record.failedTries + 1 : 1;
        slot.record = AfterTry(slot.record, found->second, startMoment_, ok);
        Attempt attempt;
        attempt.moment = startMoment_;
        attempt.site = site_.name;
        attempt.line = site_.address.text;
        attempt.device = device;
        attempt.outcome = outcome;
        attempt.ok = ok;
        attempt.detail = detail;
        // A failed try keeps a positive count, for records added before it broke off; a negative
        // count of a failed try becomes 0.
        attempt.added = ok || added > 0 ? added : 0;
        attempt.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - startSteady_)
                                 .count();
        // Read without a check: AfterTry has to leave roundStart set after a success as well as
        // after a failure.
        attempt.roundStart = *slot.record.roundStart;
        attempt.tryNumber = tryNumber;
        try {
            // A journal that cannot be written does not stop the reading. The slot's record is
            // already updated, so this run's schedule does not depend on the write.
            journal_.Add(attempt);
        } catch (const SqliteError& e) {
            print_("журнал: " + std::string(e.what()));
        }
        print_(AttemptLine(attempt));
        // The tries of one visit follow each other, so the end of this one is the start of the
        // next.
        Restart();
    }

    const SiteConfig& site_;
    // A list of its own, but its pointers lead to the line's slots, so a record changed through it
    // is what RunLine sees on its next pass.
    std::vector<std::pair<DeviceSlot*, Due>> due_;
    Journal& journal_;
    StopFlag& stop_;
    const std::function<void(const std::string&)>& print_;
    std::int64_t startMoment_ = 0;
    std::chrono::steady_clock::time_point startSteady_;
};

// Each early return goes through LineFailed first. A due slot left without a new record would
// still be due, and RunLine, which does not pause after a pass with work, would come straight back
// to it.
void ReadSite(const SiteConfig& site, std::vector<std::pair<DeviceSlot*, Due>> due,
              Journal& journal, StopFlag& stop,
              const std::function<void(const std::string&)>& print) {
    // The list is copied, not moved, because it is walked again below for the devices to read.
    SiteTries tries(site, due, journal, stop, print);
    std::string why;
    std::unique_ptr<SerialLine> made = MakeSiteLine(site.address, &why);
    if (!made) {
        tries.LineFailed(why);
        return;
    }
    StoppableLine line(std::move(made), stop, kStopGrace);
    line.NetTimeoutMs = site.netTimeoutMs;
    // Nobody is at the screen: each failure is told in its device's result.
    UnseenMessageBoxes unseen;
    SystemClock systemClock;
    StoppableClock clock(systemClock, stop, kStopGrace);
    TComPortClass exchange(line, unseen, clock);
    exchange.SetTxDelay(site.txDelayMs);
    const std::optional<LineSettings> settings =
        LineSettingsOf(site.baud, site.parity, site.stopBits, site.address.text);
    // Starts as refused, so settings that could not be made end in the same message as a port that
    // did not open.
    LineOpening opened = LineOpening::Refused;
    try {
        if (settings) opened = exchange.Open(*settings, PortErrors::Raise);
    } catch (const Exception& e) {
        tries.LineFailed(e.Message());
        return;
    }
    if (opened != LineOpening::Opened) {
        tries.LineFailed("порт " + site.address.text + " не открылся");
        return;
    }
    tries.Broadcast(exchange);
    std::vector<int> devices;
    for (const auto& item : due) {
        // Device 0 stands for the broadcast and is kept out of the batch. When only the clock is
        // due, the list stays empty and no batch read is started.
        if (!item.first->IsClock()) devices.push_back(item.first->device);
    }
    if (!devices.empty()) BatchRead(exchange, devices, site.folder, tries);
    try {
        exchange.ClosePort();
    } catch (const Exception&) {
        // A line lost in the read was told with its device.
    }
}

void RunLine(const StationConfig& config, std::vector<DeviceSlot>& slots, Journal& journal,
             StopFlag& stop, const std::function<void(const std::string&)>& print) {
    SystemZone zone;
    const RetryRule rule{config.retries, config.retryPauseS};
    while (!stop.Requested()) {
        // Taken once per pass, so all slots are judged against the same moment.
        const std::int64_t now = Now();
        std::int64_t next = std::numeric_limits<std::int64_t>::max();
        // The due devices of each site, in the order the sites are written.
        std::vector<std::pair<const SiteConfig*, std::vector<std::pair<DeviceSlot*, Due>>>> work;
        for (DeviceSlot& slot : slots) {
            const Due due = NextDue(slot.Schedule(), slot.record, rule, now, zone);
            if (due.at > now) {
                next = std::min(next, due.at);
                continue;
            }
            // Only the last group is compared, which is enough because RunStation adds a site's
            // slots one after another. With A1, A2 and B1 due, this gives two visits: A with two
            // devices, then B with one.
            if (work.empty() || work.back().first != slot.site) work.push_back({slot.site, {}});
            work.back().second.emplace_back(&slot, due);
        }
        for (auto& [site, due] : work) {
            // Sites not reached before the stop get no record and no journal entry.
            if (stop.Requested()) break;
            ReadSite(*site, std::move(due), journal, stop, print);
        }
        // Reading takes time and other slots may have come due meanwhile, so the schedule is asked
        // again without a pause.
        if (!work.empty()) continue;
        // A clock set meanwhile is seen within a minute.
        const std::int64_t wait = std::clamp<std::int64_t>(next - now, 1, 60);
        stop.WaitFor(std::chrono::seconds(wait));
    }
}

}  // namespace

// The order of the checks decides. A finished read stays finished even while stopping, and a file
// that could not be created is not put down to the stop. The stopped word matters beyond the
// output: RecordOf looks for it.
std::string OutcomeWord(const BatchDeviceResult& result, bool stopping) {
    if (result.Done()) return "прочитано";
    if (result.Stopped() || (stopping && !result.createFailed)) return kStoppedWord;
    if (result.skipped || result.interrupted) return "линия потеряна";
    if (result.archive.outcome == ArchiveOutcome::ExchangeFailed) {
        const std::int32_t code = result.archive.exchangeCode;
        // Only codes strictly between the two count as the device's own error reply; all others
        // are told as no answer.
        if (code > kResultOk && code < kResultBadReply) return "устройство ответило ошибкой";
        return "нет ответа";
    }
    return "ошибка файла";
}

std::string AttemptLine(const Attempt& attempt) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", attempt.durationMs / 1000.0);
    const std::string device = attempt.device == kClockDevice
                                   ? std::string("все устройства")
                                   : "устройство " + std::to_string(attempt.device);
    return LocalTimeText(attempt.moment) + " " + attempt.site + ", " + attempt.line + ", " +
           device + ": " + attempt.outcome + " — " + attempt.detail + " (" + seconds + " с)";
}

// Rebuilds the schedule's record from the last journal entry alone, so a round goes on across a
// restart: after a failed try number 2, failedTries is 2 and a retry becomes number 3. A success
// sets it to 0.
DeviceRecord RecordOf(Journal& journal, const std::string& site, int device) {
    DeviceRecord record;
    const std::optional<Attempt> last = journal.Last(site, device);
    // A read the station's stop cut short is read again at its next start.
    if (!last || last->outcome == kStoppedWord) return record;
    record.roundStart = last->roundStart;
    record.lastTry = last->moment;
    record.failedTries = last->ok ? 0 : last->tryNumber;
    return record;
}

void RunStation(const StationConfig& config, Journal& journal, StopFlag& stop,
                const std::function<void(const std::string&)>& print) {
    std::mutex printing;
    const std::function<void(const std::string&)> printOne = [&](const std::string& text) {
        const std::lock_guard<std::mutex> lock(printing);
        print(text);
    };
    // The sites of each line, in the order the file names the lines.
    std::vector<std::pair<std::string, std::vector<DeviceSlot>>> lines;
    for (const SiteConfig& site : config.sites) {
        auto found = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line.first == site.address.text;
        });
        if (found == lines.end()) {
            lines.push_back({site.address.text, {}});
            // Adding may have moved the vector's contents, so the iterator is taken anew.
            found = lines.end() - 1;
        }
        if (site.clockMinute) {
            found->second.push_back(
                {&site, kClockDevice, RecordOf(journal, site.name, kClockDevice)});
        }
        for (const int device : site.devices) {
            found->second.push_back({&site, device, RecordOf(journal, site.name, device)});
        }
    }
    std::vector<std::function<void()>> jobs;
    for (auto& line : lines) {
        // Done in a second loop, once lines is complete: growing it later would break the
        // references to the slots. The jobs also refer to printOne and lines, so RunTogether must
        // not return before all of them have ended.
        jobs.emplace_back([&config, &slots = line.second, &journal, &stop, &printOne] {
            RunLine(config, slots, journal, stop, printOne);
        });
    }
    RunTogether(jobs);
}

}  // namespace station
