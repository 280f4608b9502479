#include "bus_commands.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_summary.h"
#include "command_port.h"
#include "exchange/comportclass.h"
#include "exchange/device_scan.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"
#include "process.h"
#include "serial/comport.h"
#include "serial/port_list.h"
#include "terminal.h"
#include "trace.h"

namespace cli {

namespace {

std::string LineTitle(const ReadOptions& line) {
    return "порт " + line.port + ", " + std::to_string(line.baud) + " бит/с, 8" + line.parity +
           std::to_string(line.stopBits);
}

// The boxes of one device's commands, kept instead of printed, so that the
// device gets one line. Questions are answered no (none is asked: files
// are only created where none is), Retry and Cancel with Cancel.
class CollectedMessages final : public MessageBoxes {
  public:
    MessageResult Show(const std::string& text, const std::string&, MessageIcon icon,
                       MessageButtons buttons) override {
        if (icon == MessageIcon::Warning || icon == MessageIcon::Error) Fail(text);
        if (buttons == MessageButtons::YesNo) return MessageResult::No;
        return buttons == MessageButtons::RetryCancel ? MessageResult::Cancel : MessageResult::Ok;
    }
    void ShowMessage(const std::string&) override {}
    void ShowException(const std::string& message) override { Fail(message); }

    // The first failure told since Clear: what the device's line says.
    const std::string& Failure() const { return failure_; }
    void Clear() { failure_.clear(); }

  private:
    void Fail(const std::string& text) {
        if (failure_.empty()) failure_ = text;
    }
    std::string failure_;
};

// The progress of one device among several: its number before the status.
class DeviceProgressView final : public ArchiveProgressView {
  public:
    DeviceProgressView(ArchiveProgressView& inner, int device)
        : inner_(inner), prefix_("устройство " + std::to_string(device) + ": ") {}
    void ShowStatus(const std::string& text) override { inner_.ShowStatus(prefix_ + text); }
    void SetStatusText(const std::string& text) override { inner_.SetStatusText(prefix_ + text); }
    void HideStatus() override { inner_.HideStatus(); }
    void StartProgress(int maximum) override { inner_.StartProgress(maximum); }
    void StepProgress() override { inner_.StepProgress(); }
    void HideProgress() override { inner_.HideProgress(); }

  private:
    ArchiveProgressView& inner_;
    std::string prefix_;
};

std::string DeviceFileName(int device) {
    char name[32];
    std::snprintf(name, sizeof name, "device-%02d.dat", device);
    return name;
}

// A failure told in a box may run over several lines; the device's line is one.
std::string OnOneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

// Removes a file that this command created for a device from which nothing
// was read into it, so that a device that is not there leaves no empty file
// behind. Under the file's lock, and only while every slot is still empty:
// another command may have taken it meanwhile.
bool RemoveUnreadFile(const std::string& path) {
    ArchiveFileSystem& files = PosixFileSystem();
    ArchiveFd fd(files, -1);
    if (OpenArchiveFile(files, path, O_RDONLY, 0, ArchiveLock::Exclusive, fd) !=
        OpenResult::Opened) {
        return false;
    }
    ArchiveImage image;
    if (ReadArchiveImage(files, fd, &image) != LoadOutcome::Loaded) return false;
    for (const ArchiveRecord& record : image.Ring) {
        if (!(record == ArchiveRecord{})) return false;
    }
    return files.Unlink(path) == 0;
}

// An exception reply (codes below the exchange's own) comes from a device
// that is there, busy for now: its file is kept for the next read.
bool DeviceAnswered(std::int32_t failedCode) {
    return failedCode > kResultOk && failedCode < kResultBadReply;
}

void PrintLine(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

int RunBatchRead(const ReadOptions& options) {
    // The port is opened with the terminal's boxes; each device's commands
    // then speak through the collected ones.
    PortCommand command(nullptr);
    if (const int opened = command.Open(options, "read"); opened != kExitOk) return opened;
    TerminalLine& errorLine = command.errorLine;
    SystemClock& clock = command.clock;
    bool& portLost = command.portLost;
    CollectedMessages collected;
    TComPortClass exchange(command.port, collected, clock, [&portLost] { portLost = true; });
    SetFixedText(exchange.PortName, options.port);
    exchange.SetTxDelay(options.txDelayMs);

    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(PathFromUtf8(options.dir), error);
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "orbi3-cli: %s: папку не удается создать\n", Utf8Of(folder).c_str());
        return kExitFile;
    }

    TraceObserver trace(errorLine, stderr, clock);
    if (options.trace) exchange.SetObserver(&trace);
    // With --trace the log lines show the progress.
    TerminalProgressView terminalView(errorLine, ErrorIsTerminal() && !options.trace);

    int exitCode = kExitOk;
    int done = 0;
    for (const int device : options.devices) {
        const std::string path = Utf8Of(folder / DeviceFileName(device));
        const std::string head = "устройство " + std::to_string(device) + " → " + path + ": ";
        if (portLost) {
            PrintLine(head + "не прочитано: COM-порт отключен");
            continue;
        }
        collected.Clear();
        NoArchiveProgressView silent;
        DeviceProgressView view(terminalView, device);

        std::string created;
        if (!std::filesystem::exists(PathFromUtf8(path), error)) {
            OneShotFileDialog dialog(path);
            ArchiveCommandContext context(dialog, collected, silent, exchange);
            context.deviceIndex = device - 1;
            if (CreateArchiveCommand(context) != CreateOutcome::Created) {
                PrintLine(head + "ошибка: " + collected.Failure());
                if (exitCode == kExitOk) exitCode = kExitFile;
                continue;
            }
            created = "файл создан; ";
        }

        if (options.trace) {
            trace.BeginCommand("Чтение архива, устройство " + std::to_string(device) + ", " +
                               LineTitle(options));
        }
        OneShotFileDialog dialog(path);
        ArchiveCommandContext context(dialog, collected, view, exchange);
        context.deviceIndex = device - 1;
        ReadOutcome outcome = ReadOutcome::ExchangeFailed;
        ReadReport report;
        bool written = false;
        try {
            outcome = ReadArchiveCommand(context, &report);
            // A read cut short still keeps the blocks it had: say so, as the
            // single read does.
            written = outcome == ReadOutcome::ExchangeFailed && report.appended > 0;
        } catch (const Exception& e) {
            // As the window's exception box: that command is abandoned.
            collected.ShowException(e.Message());
            portLost = true;
        }
        errorLine.Clear();
        const std::string backup =
            report.backupPath.empty() ? "" : "; " + BackupText(report.backupPath);
        if (ExitCodeOf(outcome) == kExitOk && !portLost) {
            ++done;
            PrintLine(head + created + "Закончено чтение архива; " +
                      AppendedRecordsText(SummarizeAppended(report)) + backup);
        } else {
            const bool nothingRead = outcome == ReadOutcome::ExchangeFailed &&
                                     report.newestAppendedSlot < 0 &&
                                     !DeviceAnswered(report.failedCode);
            const bool removed = !created.empty() && nothingRead && RemoveUnreadFile(path);
            PrintLine(head + created + "ошибка: " + OnOneLine(collected.Failure()) +
                      (written ? "; " + AppendedRecordsText(SummarizeAppended(report)) : "") +
                      backup + (removed ? "; файл удален: в него ничего не прочитано" : ""));
            if (exitCode == kExitOk) exitCode = portLost ? kExitExchange : ExitCodeOf(outcome);
        }
    }
    PrintLine("прочитано устройств: " + std::to_string(done) + " из " +
              std::to_string(options.devices.size()));
    return exitCode;
}

int RunScan(const ScanOptions& options) {
    PortCommand command(nullptr);
    if (const int opened = command.Open(options.line, "scan"); opened != kExitOk) return opened;
    TerminalLine& errorLine = command.errorLine;
    TerminalMessageBoxes& boxes = command.boxes;
    SystemClock& clock = command.clock;
    TComPortClass& exchange = command.exchange;

    TraceObserver trace(errorLine, stderr, clock);
    if (options.line.trace) {
        exchange.SetObserver(&trace);
        trace.BeginCommand("Поиск устройств " + std::to_string(options.from) + "–" +
                           std::to_string(options.to) + ", " + LineTitle(options.line));
    }
    const bool showProgress = ErrorIsTerminal() && !options.line.trace;
    const auto start = std::chrono::steady_clock::now();
    int found = 0;
    try {
        DeviceScan scan(exchange, options.reactionMs);
        for (int device = options.from; device <= options.to; ++device) {
            if (showProgress)
                errorLine.Redraw("Поиск устройств: опрос номера " + std::to_string(device));
            const std::optional<ScanFinding> finding = scan.Probe(device);
            if (!finding) continue;
            ++found;
            errorLine.Clear();
            PrintLine("устройство " + std::to_string(device) + ": " + DescribeFinding(*finding));
        }
    } catch (const Exception& e) {
        boxes.ShowException(e.Message());
        return kExitExchange;
    }
    errorLine.Clear();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char tail[64];
    std::snprintf(tail, sizeof tail, " (номера %d–%d, %.1f с)", options.from, options.to, seconds);
    PrintLine((found == 0 ? std::string("устройства не найдены")
                          : "найдено устройств: " + std::to_string(found)) +
              tail);
    return kExitOk;
}

int RunPorts(const PortsOptions&) {
    SystemPortList list;
    const std::vector<PortInfo> ports = list.AllPorts();
    if (ports.empty()) PrintLine("последовательные порты не найдены");
    for (const PortInfo& port : ports) PrintLine(PortLine(port));
    return kExitOk;
}

}  // namespace cli
