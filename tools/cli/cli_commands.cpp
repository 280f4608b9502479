#include "cli_commands.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_load.h"
#include "archive/archive_name.h"
#include "archive/archive_restore.h"
#include "archive/archive_result.h"
#include "archive/archive_summary.h"
#include "archive/file_error_text.h"
#include "archive/history_update.h"
#include "command_port.h"
#include "console_output.h"
#include "dump.h"
#include "exchange/comportclass.h"
#include "exchange/exchange_log.h"
#include "platform/utf8_path.h"
#include "process.h"
#include "server_commands.h"
#include "shell_words.h"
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

// The archive file a command names, by the name rule of the window's file
// choice; nothing when the name is refused, which was told under `caption`.
std::optional<std::string> ArchiveFileOf(const std::string& file, const std::string& caption,
                                         MessageBoxes& boxes) {
    const ArchiveName name = ApplyArchiveNameRule(FullName(file));
    if (name.accepted) return name.fileName;
    boxes.Show(kArchiveWrongNameText, caption, MessageIcon::Warning, MessageButtons::Ok);
    return std::nullopt;
}

// True when the command did not do what it was asked: its messages and
// why go to standard error, as warnings do.
bool Failed(const ArchiveResult& result) {
    return !WroteArchiveFile(result) && result.outcome != ArchiveOutcome::Cancelled;
}

// Why a command that failed on its file failed: the file and why, with the
// box's words in front; empty when there is nothing to add.
std::string WhyText(const ArchiveResult& result) {
    if (!Failed(result) || result.outcome == ArchiveOutcome::Exists ||
        result.outcome == ArchiveOutcome::Declined) {
        return {};
    }
    return ArchiveOutcomeText(result, "orbi3-cli create " + ShellWord(result.fileName));
}

// The messages that end a command, printed as the window shows them in
// boxes: its end and what went wrong; all on standard error when it failed.
// After them, the file and why on standard error. The line of why begins
// with the box's words, so the box it begins with is told in it, under the
// box's caption: one line, rather than the same words twice.
void TellEnd(TerminalLine& errorLine, MessageBoxes& boxes, const ArchiveResult& result) {
    const bool failed = Failed(result);
    std::string why = WhyText(result);
    for (const ArchiveNotice& notice : ArchiveEndNotices(result)) {
        std::string text = notice.text;
        if (!why.empty() && why.starts_with(notice.text)) {
            text = why;
            why.clear();
        }
        switch (notice.kind) {
            case ArchiveNotice::Kind::Message:
                if (failed) {
                    boxes.Show(text, notice.caption, MessageIcon::Error, MessageButtons::Ok);
                } else {
                    boxes.ShowMessage(text);
                }
                break;
            case ArchiveNotice::Kind::Information:
                boxes.Show(text, notice.caption, MessageIcon::Information, MessageButtons::Ok);
                break;
            case ArchiveNotice::Kind::Warning:
                boxes.Show(text, notice.caption, MessageIcon::Warning, MessageButtons::Ok);
                break;
            case ArchiveNotice::Kind::Error:
                boxes.Show(text, notice.caption, MessageIcon::Error, MessageButtons::Ok);
                break;
        }
    }
    if (why.empty()) return;
    errorLine.Break();
    Write(stderr, why + "\n");
}

// The old copies that keeping one more removed, each on a line of its own
// after the copy's line.
void PrintRemovedCopies(const ArchiveResult& result) {
    for (const std::string& copy : result.removedCopies) PrintLine(RemovedCopyText(copy));
}

// What a read's file took, on standard output; a history that did not take
// it is a warning, on standard error.
void TellTaken(const ArchiveResult& result) {
    std::string text = ArchiveOutcomeText(result, kCreateArchiveHint, HistoryNote::Apart);
    const std::string warning =
        result.history ? HistoryNotUpdatedText(*result.history) : std::string();
    if (!result.backupPath.empty()) text += "; " + BackupText(result.backupPath);
    PrintLine(text);
    PrintRemovedCopies(result);
    if (!warning.empty()) {
        Write(stderr, warning + "\n");
    }
}

}  // namespace

void PrintLine(const std::string& text) {
    Write(stdout, text + "\n");
    std::fflush(stdout);
}

int ExitCodeOf(ArchiveOutcome outcome) {
    switch (outcome) {
        case ArchiveOutcome::Completed:
        case ArchiveOutcome::Matched:
        case ArchiveOutcome::Created:
        case ArchiveOutcome::Restored:
            return kExitOk;
        case ArchiveOutcome::Stopped:
        case ArchiveOutcome::ExchangeFailed:
        case ArchiveOutcome::PortLost:
            return kExitExchange;
        case ArchiveOutcome::Declined:
            return kExitDeclined;
        case ArchiveOutcome::Cancelled:
        case ArchiveOutcome::OpenFailed:
        case ArchiveOutcome::Damaged:
        case ArchiveOutcome::Busy:
        case ArchiveOutcome::WriteFailed:
        case ArchiveOutcome::BackupFailed:
        case ArchiveOutcome::Exists:
        case ArchiveOutcome::CreateFailed:
        case ArchiveOutcome::NotACopy:
        case ArchiveOutcome::CopyFailed:
            break;
    }
    return kExitFile;
}

MessageResult AskUser(const std::string& text, const std::string& caption) {
    return AskOnTerminal(text, caption, stdin, stderr);
}

int RunCreate(const CreateOptions& options) {
    TerminalLine errorLine{stderr};
    TerminalMessageBoxes boxes(errorLine, AskUser);
    const std::optional<std::string> file =
        ArchiveFileOf(options.file, kArchiveCreateNameCaption, boxes);
    if (!file) return kExitFile;

    const ArchiveResult result = CreateArchive(
        {.fileName = *file, .confirmReplace = [&options, &boxes] {
             // A script that means to recreate the file says so with --force.
             return options.force ||
                    boxes.Show(kArchiveExistsQuestion, kArchiveCreateCaption, MessageIcon::Question,
                               MessageButtons::YesNo) == MessageResult::Yes;
         }});
    TellEnd(errorLine, boxes, result);
    // After the confirmation: where the records it emptied went.
    if (result.outcome == ArchiveOutcome::Created && !result.backupPath.empty()) {
        PrintLine(BackupText(result.backupPath));
        PrintRemovedCopies(result);
    }
    return ExitCodeOf(result.outcome);
}

int RunRestore(const RestoreOptions& options) {
    TerminalLine errorLine{stderr};
    TerminalMessageBoxes boxes(errorLine, AskUser);
    const ArchiveResult result = RestoreArchiveFromCopy(
        PathFromUtf8(FullName(options.copy)), SystemFileSystem(),
        [&options, &boxes](const ArchiveResult& about) {
            // As for create: a script says --force; without a terminal the
            // file stays as it is.
            return options.force ||
                   boxes.Show(RestoreQuestionText(about), kArchiveRestoreCaption,
                              MessageIcon::Question, MessageButtons::YesNo) == MessageResult::Yes;
        },
        [&options, &boxes](const HistoryReadToUndo& read) {
            // --force undoes the read wholly: the file and its history.
            return options.force ||
                   boxes.Show(TakeOutOfHistoryQuestionText(read), kArchiveRestoreCaption,
                              MessageIcon::Question, MessageButtons::YesNo) == MessageResult::Yes;
        });
    if (result.outcome == ArchiveOutcome::Restored) {
        PrintLine(ArchiveOutcomeText(result));
        PrintRemovedCopies(result);
    } else {
        Print(stderr, "%s: %s\n", kArchiveRestoreCaption, ArchiveOutcomeText(result).c_str());
    }
    return ExitCodeOf(result.outcome);
}

int RunRead(const ReadOptions& options) {
    PortCommand command(AskUser, options);
    TerminalLine& errorLine = command.errorLine;
    TerminalMessageBoxes& boxes = command.boxes;
    TComPortClass& exchange = command.exchange;

    if (const int opened = command.Open(options, "read"); opened != kExitOk) return opened;
    TraceObserver trace(errorLine, stderr, command.clock);
    if (options.trace) {
        exchange.SetObserver(&trace);
        trace.BeginCommand(ReadCommandTitle(options.device, "порт " + options.port));
    }

    const std::optional<std::string> file = ArchiveFileOf(options.file, kArchiveOpenTitle, boxes);
    if (!file) return kExitFile;
    const std::int32_t deviceIndex = options.device - 1;
    // With --trace the log lines show the progress.
    TerminalProgressView view(errorLine, ErrorIsTerminal() && !options.trace);
    view.onRequestFailed = [&](std::int32_t code) {
        exchange.ShowExchangeError(deviceIndex, code);
    };
    ArchiveResult result;
    try {
        result = ReadArchive({.exchange = exchange,
                              .deviceIndex = deviceIndex,
                              .fileName = *file,
                              .listener = &view});
    } catch (const Exception& e) {
        // As the window's exception box: the command is abandoned.
        boxes.ShowException(e.Message());
        return kExitExchange;
    }
    view.Finish();
    // A lost port is told in its own words, as the window's exception box
    // tells it; what the file kept follows.
    if (result.outcome == ArchiveOutcome::PortLost) boxes.ShowException(result.portFailureText);
    TellEnd(errorLine, boxes, result);
    // After the command's own messages: what the file took, whenever it was
    // written back.
    if (WroteArchiveFile(result)) TellTaken(result);
    SendReadToServer(options, result, options.site.empty() ? DefaultSiteOf(*file) : options.site);
    // The window closes after a lost port once the command has returned.
    return command.portLost ? kExitExchange : ExitCodeOf(result.outcome);
}

int RunDump(const DumpOptions& options) {
    // Any file is looked at by its content, whatever its name ends with (a
    // kept copy, one renamed by hand): the name rule is the read's and the
    // create's, which write.
    const std::string file = FullName(options.file);

    ArchiveImage image;
    switch (LoadArchiveFile(SystemFileSystem(), file, &image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            // In the read's words: the box's, then the file and why.
            Print(stderr, "%s: %s\n", kArchiveCannotOpenText, FileErrorText(file, errno).c_str());
            return kExitFile;
        case LoadOutcome::Damaged:
            Print(stderr, "%s: %s\n", file.c_str(), kArchiveDamagedText);
            return kExitFile;
    }
    const std::string text = DumpImage(image, options.csv ? DumpFormat::Csv : DumpFormat::Table);
    return Write(stdout, text) ? kExitOk : kExitFile;
}

}  // namespace cli
