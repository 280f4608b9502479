#include "cli_commands.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_summary.h"
#include "dump.h"
#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "terminal.h"

namespace cli {

namespace {

const char* const kErrorCaption = "Ошибка";
const char* const kNotADeviceText = "это не имя устройства в /dev";

// The window's file dialog hands over full names; so does the command line.
std::string FullName(const std::string& file) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(file, error);
    return error ? file : full.string();
}

MessageResult AskUser(const std::string& text, const std::string& caption) {
    return AskOnTerminal(text, caption, stdin, stderr);
}

MessageResult AlwaysYes(const std::string&, const std::string&) { return MessageResult::Yes; }

// The terminal in place of the window's boxes, file dialog and progress bar
// for a command that reaches no device: its exchange has no port to use.
struct PortlessCommand {
    PortlessCommand(const std::string& file, QuestionAnswerer answerer)
        : boxes(errorLine, std::move(answerer)), dialog(FullName(file)) {}

    TerminalLine errorLine{stderr};
    TerminalMessageBoxes boxes;
    OneShotFileDialog dialog;
    NoArchiveProgressView view;
    SystemClock clock;
    TComPortClass exchange{boxes, clock};
    ArchiveCommandContext context{dialog, boxes, view, exchange};
};

// Puts the process-wide port in place for one command, and takes it away
// again before the port goes.
class PortInstallation {
  public:
    explicit PortInstallation(TComPort& port) { ComPort1 = &port; }
    ~PortInstallation() { ComPort1 = nullptr; }
    PortInstallation(const PortInstallation&) = delete;
    PortInstallation& operator=(const PortInstallation&) = delete;
};

// The serial port of a read from the command line. The window answers a
// port that does not open with its own box and a request to close; a
// script is better told which port failed and why, in the component's
// words. So the failure is kept here for the command to report, and the
// exchange only sees a port that is not connected.
class CommandLinePort final : public TComPort {
  public:
    void Open() override {
        openFailure_.reset();
        try {
            TComPort::Open();
        } catch (const EComPort& e) {
            openFailure_ = e.Message();
        }
    }
    const std::optional<std::string>& OpenFailure() const { return openFailure_; }

  private:
    std::optional<std::string> openFailure_;
};

int ExitCodeOf(CreateOutcome outcome) {
    switch (outcome) {
        case CreateOutcome::Created:
            return kExitOk;
        case CreateOutcome::Declined:
            return kExitDeclined;
        case CreateOutcome::Cancelled:  // the dialog is only cancelled after a refused name
        case CreateOutcome::CreateFailed:
        case CreateOutcome::Busy:
        case CreateOutcome::WriteFailed:
            break;
    }
    return kExitFile;
}

int ExitCodeOf(ReadOutcome outcome) {
    switch (outcome) {
        case ReadOutcome::Completed:
        case ReadOutcome::Matched:
            return kExitOk;
        case ReadOutcome::ExchangeFailed:
            return kExitExchange;
        case ReadOutcome::Cancelled:  // the dialog is only cancelled after a refused name
        case ReadOutcome::OpenFailed:
        case ReadOutcome::Busy:
        case ReadOutcome::Damaged:
        case ReadOutcome::WriteFailed:
            break;
    }
    return kExitFile;
}

// The line settings as the port command writes them: the texts, then
// ApplySettings. False when a text does not fit its field.
bool PutSettings(TComPortClass& exchange, const ReadOptions& options) {
    return SetFixedText(exchange.BaudText, std::to_string(options.baud)) &&
           SetFixedText(exchange.ParityText, std::string(1, options.parity)) &&
           SetFixedText(exchange.StopBitsText, std::to_string(options.stopBits)) &&
           SetFixedText(exchange.PortName, options.port);
}

}  // namespace

int RunCreate(const CreateOptions& options) {
    PortlessCommand command(
        options.file, options.force ? QuestionAnswerer(AlwaysYes) : QuestionAnswerer(AskUser));
    return ExitCodeOf(CreateArchiveCommand(command.context));
}

int RunRead(const ReadOptions& options) {
    TerminalLine errorLine(stderr);
    TerminalMessageBoxes boxes(errorLine, AskUser);
    SystemClock clock;
    CommandLinePort port;
    bool portLost = false;
    PortInstallation installation(port);
    TComPortClass exchange(boxes, clock, [&portLost] { portLost = true; });

    DeviceIndex = options.device - 1;
    if (!PutSettings(exchange, options)) {
        std::fprintf(stderr, "orbi3-cli: port name too long\n%s", UsageText("read").c_str());
        return kExitUsage;
    }
    exchange.SetTxDelay(options.txDelayMs);
    if (exchange.ApplySettings() != 0) {
        if (port.OpenFailure()) {
            boxes.Show(*port.OpenFailure(), kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
        } else {
            // The options pass only line settings that the port takes, so
            // the name was refused before any attempt to open it.
            boxes.Show("Открытие порта " + options.port + ": " + kNotADeviceText, kErrorCaption,
                       MessageIcon::Error, MessageButtons::Ok);
        }
        return kExitExchange;
    }

    OneShotFileDialog dialog(FullName(options.file));
    TerminalProgressView view(errorLine, ::isatty(STDERR_FILENO) == 1);
    ArchiveCommandContext context(dialog, boxes, view, exchange);
    int code = kExitOk;
    try {
        ReadReport report;
        const ReadOutcome outcome = ReadArchiveCommand(context, &report);
        code = ExitCodeOf(outcome);
        // After the command's own messages: what the file took, whenever
        // it was written back.
        if (outcome == ReadOutcome::Completed || outcome == ReadOutcome::Matched ||
            outcome == ReadOutcome::ExchangeFailed) {
            std::printf("%s\n", AppendedText(SummarizeAppended(report), report.fileName).c_str());
            std::fflush(stdout);
        }
    } catch (const Exception& e) {
        // As the window's exception box: the command is abandoned and the
        // file not written back.
        boxes.ShowException(e.Message());
        return kExitExchange;
    }
    // The window closes after a lost port once the command has returned.
    return portLost ? kExitExchange : code;
}

int RunDump(const DumpOptions& options) {
    PortlessCommand command(options.file, AskUser);
    // The same file name rule as the two commands.
    if (!ChooseArchiveFile(command.context, kArchiveOpenTitle, kArchiveOpenTitle)) {
        return kExitFile;
    }

    ArchiveImage image;
    switch (LoadArchiveFile(PosixFileSystem(), ArchiveFileName, &image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            std::fprintf(stderr, "%s: %s\n", ArchiveFileName.c_str(), kArchiveCannotOpenText);
            return kExitFile;
        case LoadOutcome::Damaged:
            std::fprintf(stderr, "%s: %s\n", ArchiveFileName.c_str(), kArchiveDamagedText);
            return kExitFile;
    }
    const std::string text = DumpImage(image, options.csv ? DumpFormat::Csv : DumpFormat::Table);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        return kExitFile;
    }
    return kExitOk;
}

}  // namespace cli
