/*
 * Carries out the commands that address a whole line of devices, and lists the serial ports. Batch
 * read, scan and clock each build a PortCommand, open it, then pass its exchange to BatchRead,
 * ScanBus or BroadcastClock; a failed open ends the command with the code Open gave. The two
 * listener classes turn callbacks from the running exchange into text, results on standard output
 * and progress on standard error. With --trace an observer is attached before the first request
 * and the progress view is turned off.
 */
#include "bus_commands.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_result.h"
#include "archive/batch_read.h"
#include "cli_commands.h"
#include "command_port.h"
#include "console_output.h"
#include "exchange/bus_scan.h"
#include "exchange/clock_broadcast.h"
#include "exchange/comportclass.h"
#include "exchange/device_scan.h"
#include "exchange/exchange_log.h"
#include "platform/clock.h"
#include "process.h"
#include "serial/port_list.h"
#include "server_commands.h"
#include "terminal.h"
#include "trace.h"

namespace cli {

namespace {

std::string LineTitle(const ReadOptions& line) {
    return "порт " + line.port + ", " + LineDescription(line.baud, line.parity, line.stopBits);
}

// One line per device on standard output, the progress on standard error,
// and the log's heading per device with --trace.
class BatchLines final : public BatchReadListener {
  public:
    BatchLines(TerminalLine& errorLine, TraceObserver* trace, const ReadOptions& options)
        : errorLine_(errorLine),
          trace_(trace),
          options_(options),
          view_(errorLine, ErrorIsTerminal() && trace == nullptr) {}

    // Runs before the device's exchange, so its heading stands above that device's log lines. The
    // second argument is not used.
    void DeviceStarting(int device, const std::string&) override {
        if (trace_ != nullptr) trace_->BeginCommand(ReadCommandTitle(device, LineTitle(options_)));
    }
    // The device's number before the progress.
    ReadListener& DeviceListener(int device) override {
        // One view serves the devices in turn, so the label has to be replaced for each before the
        // view is handed out.
        view_.SetLabel("устройство " + std::to_string(device) + ": " + kArchiveReadingText);
        return view_;
    }
    // The progress is finished and cleared first, since both streams may share one terminal and
    // the result would otherwise land on the progress line.
    void DeviceDone(const BatchDeviceResult& result) override {
        view_.Finish();
        errorLine_.Clear();
        PrintLine(BatchDeviceLine(result));
    }

  private:
    TerminalLine& errorLine_;
    TraceObserver* trace_;
    // Borrowed, like the error line and the trace: the options must outlive this listener.
    const ReadOptions& options_;
    // With --trace the log lines show the progress.
    TerminalProgressView view_;
};

// The exit code of a batch: that of the first device that failed.
int BatchExitCode(const BatchReadResult& batch) {
    for (const BatchDeviceResult& result : batch.devices) {
        // A skipped device does not count as a failure. With device 2 done, 5 skipped and 7
        // interrupted, the loop passes the first two and returns kExitExchange for 7.
        if (result.Done() || result.skipped) continue;
        return result.interrupted ? kExitExchange : ExitCodeOf(result.archive.outcome);
    }
    return kExitOk;
}

// The scan's progress on standard error and each finding on standard output.
class ScanLines final : public BusScanListener {
  public:
    ScanLines(TerminalLine& errorLine, bool showProgress)
        : errorLine_(errorLine), showProgress_(showProgress) {}
    bool BeforeProbe(int device) override {
        if (showProgress_)
            errorLine_.Redraw("Поиск устройств: опрос номера " + std::to_string(device));
        return true;
    }
    void Found(const ScanFinding& finding) override {
        errorLine_.Clear();
        PrintLine("устройство " + std::to_string(finding.device) + ": " + DescribeFinding(finding));
    }

  private:
    TerminalLine& errorLine_;
    bool showProgress_;
};

}  // namespace

int RunBatchRead(const ReadOptions& options) {
    // No question function is given here, where RunClock passes AskUser.
    PortCommand command(nullptr, options);
    if (const int opened = command.Open(options, "read"); opened != kExitOk) return opened;
    TComPortClass& exchange = command.exchange;

    std::string folder;
    // Made only once the port is open, so a port that cannot be opened leaves no new folder
    // behind.
    if (!MakeBatchFolder(options.dir, &folder)) {
        Print(stderr, "orbi3-cli: %s: папку не удается создать\n", folder.c_str());
        return kExitFile;
    }

    TraceObserver trace(command.errorLine, stderr, command.clock);
    if (options.trace) exchange.SetObserver(&trace);
    BatchLines lines(command.errorLine, options.trace ? &trace : nullptr, options);
    // Each device's line says what failed, a lost port's exception among
    // them: the exchange's own message for it is not printed besides.
    UnseenMessageBoxes unseen;
    const MessagesRedirect quiet(exchange, unseen);
    const BatchReadResult batch = BatchRead(exchange, options.devices, folder, lines);
    PrintLine(BatchSummaryLine(batch));
    SendBatchToServer(options, batch, folder);
    // Taken from the batch alone: how the sending to the server went does not change the exit
    // code.
    return BatchExitCode(batch);
}

int RunScan(const ScanOptions& options) {
    PortCommand command(nullptr, options.line);
    if (const int opened = command.Open(options.line, "scan"); opened != kExitOk) return opened;
    TerminalLine& errorLine = command.errorLine;
    TComPortClass& exchange = command.exchange;

    TraceObserver trace(errorLine, stderr, command.clock);
    if (options.line.trace) {
        exchange.SetObserver(&trace);
        trace.BeginCommand(ScanCommandTitle(options.from, options.to, LineTitle(options.line)));
    }
    ScanLines lines(errorLine, ErrorIsTerminal() && !options.line.trace);
    // A steady clock, so that setting the computer's time during a scan cannot distort the
    // duration.
    const auto start = std::chrono::steady_clock::now();
    BusScanResult scan;
    try {
        scan = ScanBus(exchange, options.from, options.to, options.reactionMs, lines);
    } catch (const Exception& e) {
        // Findings were printed as they came, so those made before the exception stay on standard
        // output; only the closing summary is missing.
        command.boxes.ShowException(e.Message());
        return kExitExchange;
    }
    errorLine.Clear();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char tail[64];
    // Numbers 1 to 32 in 12.34 s give " (номера 1–32, 12.3 с)". In UTF-8 the fixed text takes 24
    // of the 64 bytes, and snprintf cuts off whatever would not fit.
    std::snprintf(tail, sizeof tail, " (номера %d–%d, %.1f с)", options.from, options.to, seconds);
    PrintLine(FoundDevicesText(scan.findings.size()) + tail);
    // A scan that finds no device still succeeds.
    return kExitOk;
}

int RunClock(const ClockOptions& options) {
    PortCommand command(AskUser, options.line);
    SystemClock& clock = command.clock;
    // Asked before the port is opened, so a refusal leaves the line untouched. Only an explicit
    // Yes goes on, and --force skips the question.
    if (!options.force) {
        const std::string question = ClockQuestionText(clock.Now(), LineTitle(options.line));
        if (command.boxes.Show(question, kClockCaption, MessageIcon::Question,
                               MessageButtons::YesNoDefaultNo) != MessageResult::Yes) {
            return kExitDeclined;
        }
    }
    if (const int opened = command.Open(options.line, "clock"); opened != kExitOk) return opened;
    TraceObserver trace(command.errorLine, stderr, clock);
    if (options.line.trace) {
        command.exchange.SetObserver(&trace);
        trace.BeginCommand(std::string(kClockCaption) + ", " + LineTitle(options.line));
    }
    try {
        const ClockBroadcast sent = BroadcastClock(command.exchange);
        // The broadcast can fail in two ways, by a result code or by an exception; both end in
        // kExitExchange.
        if (sent.code != kResultOk) {
            command.exchange.ShowExchangeError(0, sent.code);
            return kExitExchange;
        }
        // Reports the time the broadcast returned, which can be later than the one shown in the
        // question.
        PrintLine(ClockSentText(sent.sent));
    } catch (const Exception& e) {
        command.boxes.ShowException(e.Message());
        return kExitExchange;
    }
    return kExitOk;
}

int RunPorts(const PortsOptions&) {
    SystemPortList list;
    const std::vector<PortInfo> ports = list.AllPorts();
    // Having no ports is an answer, not an error: the exit code stays kExitOk.
    if (ports.empty()) PrintLine("последовательные порты не найдены");
    for (const PortInfo& port : ports) PrintLine(PortLine(port));
    return kExitOk;
}

}  // namespace cli
