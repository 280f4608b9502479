#include "cli_commands.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_summary.h"
#include "command_port.h"
#include "dump.h"
#include "exchange/comportclass.h"
#include "exchange/exchange_log.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"
#include "process.h"
#include "serial/comport.h"
#include "terminal.h"
#include "trace.h"

namespace cli {

namespace {

// The window's file dialog hands over full names; so does the command line.
std::string FullName(const std::string& file) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(PathFromUtf8(file), error);
    return error ? file : Utf8Of(full);
}

MessageResult AskUser(const std::string& text, const std::string& caption) {
    return AskOnTerminal(text, caption, stdin, stderr);
}

MessageResult AlwaysYes(const std::string&, const std::string&) { return MessageResult::Yes; }

// The terminal in place of the window's boxes, file dialog and progress bar
// for a command that reaches no device: its exchange has a port it never opens.
struct PortlessCommand {
    PortlessCommand(const std::string& file, QuestionAnswerer answerer)
        : boxes(errorLine, std::move(answerer)), dialog(FullName(file)) {}

    TerminalLine errorLine{stderr};
    TerminalMessageBoxes boxes;
    OneShotFileDialog dialog;
    NoArchiveProgressView view;
    SystemClock clock;
    TComPort port;
    TComPortClass exchange{port, boxes, clock};
    ArchiveCommandContext context{dialog, boxes, view, exchange};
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
        case CreateOutcome::BackupFailed:
            break;
    }
    return kExitFile;
}

}  // namespace

int RunCreate(const CreateOptions& options) {
    PortlessCommand command(
        options.file, options.force ? QuestionAnswerer(AlwaysYes) : QuestionAnswerer(AskUser));
    CreateReport report;
    const CreateOutcome outcome = CreateArchiveCommand(command.context, &report);
    // After the command's own confirmation: where the records it emptied went.
    if (outcome == CreateOutcome::Created && !report.backupPath.empty()) {
        std::printf("%s\n", BackupText(report.backupPath).c_str());
        std::fflush(stdout);
    }
    return ExitCodeOf(outcome);
}

int RunRead(const ReadOptions& options) {
    PortCommand command(AskUser);
    TerminalLine& errorLine = command.errorLine;
    TerminalMessageBoxes& boxes = command.boxes;
    TComPortClass& exchange = command.exchange;

    if (const int opened = command.Open(options, "read"); opened != kExitOk) return opened;
    TraceObserver trace(errorLine, stderr, command.clock);
    if (options.trace) {
        exchange.SetObserver(&trace);
        trace.BeginCommand(ReadCommandTitle(options.device, "порт " + options.port));
    }

    OneShotFileDialog dialog(FullName(options.file));
    // With --trace the log lines show the progress.
    TerminalProgressView view(errorLine, ErrorIsTerminal() && !options.trace);
    ArchiveCommandContext context(dialog, boxes, view, exchange);
    context.deviceIndex = options.device - 1;
    int code = kExitOk;
    try {
        ReadReport report;
        const ReadOutcome outcome = ReadArchiveCommand(context, &report);
        code = ExitCodeOf(outcome);
        // After the command's own messages: what the file took, whenever
        // it was written back.
        if (outcome == ReadOutcome::Completed || outcome == ReadOutcome::Matched ||
            outcome == ReadOutcome::ExchangeFailed) {
            std::string line = AppendedText(SummarizeAppended(report), report.fileName);
            if (!report.backupPath.empty()) line += "; " + BackupText(report.backupPath);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    } catch (const Exception& e) {
        // As the window's exception box: the command is abandoned and the
        // file not written back.
        boxes.ShowException(e.Message());
        return kExitExchange;
    }
    // The window closes after a lost port once the command has returned.
    return command.portLost ? kExitExchange : code;
}

int RunDump(const DumpOptions& options) {
    PortlessCommand command(options.file, AskUser);
    // The same file name rule as the two commands.
    if (!ChooseArchiveFile(command.context, kArchiveOpenTitle, kArchiveOpenTitle)) {
        return kExitFile;
    }

    ArchiveImage image;
    const std::string& file = command.context.fileName;
    switch (LoadArchiveFile(SystemFileSystem(), file, &image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            std::fprintf(stderr, "%s: %s\n", file.c_str(), kArchiveCannotOpenText);
            return kExitFile;
        case LoadOutcome::Damaged:
            std::fprintf(stderr, "%s: %s\n", file.c_str(), kArchiveDamagedText);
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
