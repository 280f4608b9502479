#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_file.h"
#include "archive/archive_result.h"
#include "exchange/comportclass.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"

// The main window's side of the two archive commands: it asks for the file
// and, before a file is made anew, whether to; it runs the command of
// src/archive and shows what that did, in the boxes, the status label and
// the progress bar the window has always shown. No Qt here, so that the
// sequences are tested with scripted boxes and dialogs.

// The status label (Label5) and the progress bar (ProgressBar1) through
// which the read command shows its progress.
class ArchiveProgressView {
  public:
    virtual ~ArchiveProgressView() = default;
    // Shows the status label with this text.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void HideStatus() = 0;
    // Sets the bar to this maximum, position 0 and step 1, and shows it.
    virtual void StartProgress(int maximum) = 0;
    virtual void StepProgress() = 0;
    virtual void HideProgress() = 0;
};

// For callers that show no progress.
class NoArchiveProgressView final : public ArchiveProgressView {
  public:
    void ShowStatus(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void HideStatus() override {}
    void StartProgress(int) override {}
    void StepProgress() override {}
    void HideProgress() override {}
};

// What an archive command of the window works with: the window's services,
// the device it asks and the archive file it last chose.
struct ArchiveCommandContext {
    ArchiveCommandContext(FileDialog& dialog, MessageBoxes& messages, ArchiveProgressView& view,
                          TComPortClass& exchange, ArchiveFileSystem& files = SystemFileSystem())
        : dialog(dialog), messages(messages), view(view), exchange(exchange), files(files) {}

    FileDialog& dialog;
    MessageBoxes& messages;
    ArchiveProgressView& view;
    // The exchange of the read, whose observer (the exchange log) also
    // hears of a backup the create keeps.
    TComPortClass& exchange;
    ArchiveFileSystem& files;
    // The device's number minus one (0 to 30): its address on the wire is
    // deviceIndex + 1.
    std::int32_t deviceIndex = 0;
    // The full name of the archive file and its extension as chosen (empty
    // when the user typed none). ChooseArchiveFile sets both; the window
    // passes its last choice in and takes it back.
    std::string fileName{};
    std::string fileExt{};
};

// The archive file choice of both commands: shows the dialog with `title`
// until the user picks a name that the archive name rule takes
// (ApplyArchiveNameRule, with the dialog's default extension), warning
// under `caption` about any other. False when the user cancelled; the two
// texts then keep their values.
bool ChooseArchiveFile(ArchiveCommandContext& context, const std::string& title,
                       const std::string& caption);

// The read command of "Чтение архива": the file choice, the read with the
// status label and the bar, a failed request's message while the file is
// still held, then the boxes that end it. A port lost under a request
// (ArchiveOutcome::PortLost) hides the label and the bar and shows no box:
// its exception, in result.portFailure, is the caller's to raise once it
// has told the outcome, so that the application's exception box shows it
// as the component's own.
ArchiveResult ReadArchiveCommand(ArchiveCommandContext& context);

// The create command of "Создать файл архива": the file choice, the
// question before an existing file is made anew, then the box that ends it.
ArchiveResult CreateArchiveCommand(ArchiveCommandContext& context);

// One message that ends a command, as a box.
void ShowNotice(MessageBoxes& messages, const ArchiveNotice& notice);
