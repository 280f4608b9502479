#include "ui/archive_window.h"

#include <optional>

#include "archive/archive_commands.h"
#include "archive/archive_name.h"
#include "exchange/exchange_log.h"

namespace {

// Label5 and ProgressBar1 while the blocks are read, and the exchange's own
// message for a request that failed, shown while the read still holds the
// file.
class WindowReadListener final : public ReadListener {
  public:
    explicit WindowReadListener(ArchiveCommandContext& context) : context_(context) {}

    void ReadingStarts(int blocks) override {
        started_ = true;
        context_.view.ShowStatus(kArchiveReadingText);
        context_.view.StartProgress(blocks);
    }
    // The bar stands at n while block n is fetched.
    void BlockAsked(int) override { context_.view.StepProgress(); }
    void RequestFailed(std::int32_t code) override {
        context_.exchange.ShowExchangeError(context_.deviceIndex, code);
    }

    bool Started() const { return started_; }

  private:
    ArchiveCommandContext& context_;
    bool started_ = false;
};

ArchiveResult Cancelled(ArchiveCommand command) {
    ArchiveResult result;
    result.command = command;
    result.outcome = ArchiveOutcome::Cancelled;
    return result;
}

}  // namespace

bool ChooseArchiveFile(ArchiveCommandContext& context, const std::string& title,
                       const std::string& caption) {
    const std::string defaultExt = context.dialog.DefaultExt();
    for (;;) {
        const std::optional<std::string> chosen = context.dialog.Execute(title);
        if (!chosen) return false;
        const ArchiveName name = ApplyArchiveNameRule(*chosen, defaultExt);
        context.fileName = name.fileName;
        context.fileExt = name.fileExt;
        if (name.accepted) return true;
        context.messages.Show(kArchiveWrongNameText, caption, MessageIcon::Warning,
                              MessageButtons::Ok);
    }
}

void ShowNotice(MessageBoxes& messages, const ArchiveNotice& notice) {
    switch (notice.kind) {
        case ArchiveNotice::Kind::Message:
            messages.ShowMessage(notice.text);
            return;
        case ArchiveNotice::Kind::Information:
            messages.Show(notice.text, notice.caption, MessageIcon::Information,
                          MessageButtons::Ok);
            return;
        case ArchiveNotice::Kind::Warning:
            messages.Show(notice.text, notice.caption, MessageIcon::Warning, MessageButtons::Ok);
            return;
        case ArchiveNotice::Kind::Error:
            messages.Show(notice.text, notice.caption, MessageIcon::Error, MessageButtons::Ok);
            return;
    }
}

ArchiveResult ReadArchiveCommand(ArchiveCommandContext& context) {
    if (!ChooseArchiveFile(context, kArchiveOpenTitle, kArchiveOpenTitle)) {
        return Cancelled(ArchiveCommand::Read);
    }
    WindowReadListener listener(context);
    const ArchiveResult result = ReadArchive({.exchange = context.exchange,
                                              .deviceIndex = context.deviceIndex,
                                              .fileName = context.fileName,
                                              .files = context.files,
                                              .listener = &listener});
    // A read refused at the load never showed its progress. One that ran
    // says it is done while its last box is up; one refused for want of a
    // backup, or ended by a lost port, no longer claims to read when its
    // box comes.
    const bool refusedAtTheEnd = result.outcome == ArchiveOutcome::BackupFailed ||
                                 result.outcome == ArchiveOutcome::PortLost;
    if (listener.Started()) {
        context.view.HideProgress();
        if (refusedAtTheEnd) {
            context.view.HideStatus();
        } else {
            context.view.SetStatusText(kArchiveReadDoneText);
        }
    }
    for (const ArchiveNotice& notice : ArchiveEndNotices(result)) {
        ShowNotice(context.messages, notice);
    }
    if (listener.Started() && !refusedAtTheEnd) context.view.HideStatus();
    return result;
}

ArchiveResult CreateArchiveCommand(ArchiveCommandContext& context) {
    if (!ChooseArchiveFile(context, kArchiveCreateTitle, kArchiveCreateNameCaption)) {
        return Cancelled(ArchiveCommand::Create);
    }
    // Its note of a copy kept goes under its own heading in the log.
    BeginCommandOf(context.exchange.Observer(), CreateCommandTitle(context.fileName));
    const ArchiveResult result = CreateArchive(
        {.fileName = context.fileName,
         .confirmReplace =
             [&context] {
                 return context.messages.Show(kArchiveExistsQuestion, kArchiveCreateCaption,
                                              MessageIcon::Question,
                                              MessageButtons::YesNo) == MessageResult::Yes;
             },
         .files = context.files,
         .log = context.exchange.Observer()});
    for (const ArchiveNotice& notice : ArchiveEndNotices(result)) {
        ShowNotice(context.messages, notice);
    }
    return result;
}
