#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_file.h"
#include "exchange/comportclass.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"

// Texts of the read command that other front ends show for the same
// failures, so that they speak the window's words.
inline constexpr char kArchiveOpenTitle[] = "Открытие файла архива";
inline constexpr char kArchiveCannotOpenText[] = "Файл архива не удается открыть";
inline constexpr char kArchiveDamagedText[] = "Файл архива поврежден";
// When the records a command would replace cannot be kept in a backup first.
inline constexpr char kReadBackupFailedText[] =
    "Копию файла архива не удается записать.\nПоследняя запись файла не найдена в архиве "
    "устройства, и чтение заменило бы все записи файла. Файл архива не изменен";
inline constexpr char kCreateBackupFailedText[] =
    "Копию файла архива не удается записать.\nФайл архива не изменен";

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

// What an archive command works with: the front end's services, the
// device it asks and the archive file it last chose.
struct ArchiveCommandContext {
    ArchiveCommandContext(FileDialog& dialog, MessageBoxes& messages, ArchiveProgressView& view,
                          TComPortClass& exchange, ArchiveFileSystem& files = SystemFileSystem())
        : dialog(dialog), messages(messages), view(view), exchange(exchange), files(files) {}

    FileDialog& dialog;
    MessageBoxes& messages;
    ArchiveProgressView& view;
    TComPortClass& exchange;
    ArchiveFileSystem& files;
    // The device's number minus one (0 to 30): its address on the wire is
    // deviceIndex + 1.
    std::int32_t deviceIndex = 0;
    // The full name of the archive file and its extension as chosen (empty
    // when the user typed none). ChooseArchiveFile sets both; a front end
    // that keeps the last choice passes it in and takes it back.
    std::string fileName{};
    std::string fileExt{};
};

// The archive file choice of both commands: shows the dialog with `title`
// until the user picks a name whose extension is exactly the dialog's
// default extension (".dat") or has none (".dat" is then appended),
// warning under `caption` about any other. False when the user cancelled;
// the two texts then keep their values.
bool ChooseArchiveFile(ArchiveCommandContext& context, const std::string& title,
                       const std::string& caption);

enum class ReadOutcome {
    Cancelled,       // the file dialog was cancelled; nothing happened
    Completed,       // all 64 blocks were read and merged, the file written
    Matched,         // reading stopped at the newest stored record, the file written
    ExchangeFailed,  // a request failed and was reported; the file was written
    OpenFailed,      // the file could not be opened or read; nothing changed
    Busy,            // another command holds the file; refused, nothing changed
    Damaged,         // the file is no archive file; refused, nothing changed
    WriteFailed,     // writing the file back failed and was reported
    BackupFailed,    // the read would replace records of the file that are not in
                     // what it read, and no backup of the file could be kept;
                     // refused and reported, nothing changed
};

struct ReadReport;

// The read command: chooses the file, reads the device's
// archive block by block and merges it into the file. Exceptions of the
// serial port component are not caught: they end the command without
// writing the file back. Once the merge is done, `report` (when given)
// learns what it brought into the file. A filled file in which the newest
// stored record was not found in any block, while it held some valid
// record, is first kept beside itself (KeepBackupCopy); report.backupPath
// names the copy.
ReadOutcome ReadArchiveCommand(ArchiveCommandContext& context, ReadReport* report = nullptr);

enum class CreateOutcome {
    Cancelled,     // the file dialog was cancelled
    Created,       // the file now holds 8196 bytes of 0xFF; confirmed to the user
    Declined,      // the file exists and the user chose not to create it again
    CreateFailed,  // the file could not be created or opened for writing
    Busy,          // another command holds the file; refused, nothing changed
    WriteFailed,   // writing failed and was reported
    BackupFailed,  // the file held valid records and no backup of it could be
                   // kept; refused and reported, nothing changed
};

// What a create did besides its outcome, for front ends that say more
// than its own messages.
struct CreateReport {
    std::string fileName{};
    // Where the file as it was was kept, when it held a valid record; else empty.
    std::string backupPath{};
};

// The create command: makes a never-filled archive file.
// An existing archive file that holds a valid record is first kept beside
// itself (KeepBackupCopy); `report`, when given, names the copy.
CreateOutcome CreateArchiveCommand(ArchiveCommandContext& context, CreateReport* report = nullptr);
