#include "ui/history_import.h"

#include <filesystem>
#include <vector>

#include "archive/archive_name.h"
#include "archive/history_update.h"
#include "platform/utf8_path.h"

std::string AddFilesToHistory(FileDialog& dialog, MessageBoxes& messages, Clock& clock,
                              std::string& archive) {
    const std::optional<std::string> into = dialog.Execute(kAddToHistoryArchiveTitle);
    if (!into || into->empty()) return {};
    // The history belongs to an archive file, by the read's name rule.
    const ArchiveName name = ApplyArchiveNameRule(*into, kArchiveExt);
    if (!name.accepted) {
        messages.Show(kArchiveWrongNameText, kAddToHistoryTitle, MessageIcon::Warning,
                      MessageButtons::Ok);
        return {};
    }
    const std::filesystem::path archivePath = PathFromUtf8(name.fileName);
    archive = name.fileName;
    const std::vector<std::string> chosen = dialog.ExecuteOpenFiles(
        kAddToHistoryFilesTitle, Utf8Of(archivePath.parent_path()), kAddToHistoryFilter);
    if (chosen.empty()) return {};

    std::vector<std::filesystem::path> files;
    for (const std::string& file : chosen) files.push_back(PathFromUtf8(file));
    const HistoryImport import = ImportArchiveFiles(archivePath, files, clock.Now());

    std::string text;
    int skipped = 0;
    for (const ImportedFile& file : import.files) {
        if (file.skip != ImportSkip::None) ++skipped;
        text += Utf8Of(file.file.filename()) + ": " + ImportedFileText(file) + "\n";
    }
    std::string outcome;
    if (import.updated) {
        outcome = "В историю " + Utf8Of(import.historyFile.filename()) +
                  " добавлено записей: " + std::to_string(import.added);
        if (skipped > 0) outcome += ", пропущено файлов: " + std::to_string(skipped);
    } else {
        outcome = "История не обновлена: " + import.problem;
    }
    text += "\n" + outcome;
    messages.Show(text, kAddToHistoryTitle,
                  import.updated && skipped == 0 ? MessageIcon::Information : MessageIcon::Warning,
                  MessageButtons::Ok);
    return outcome;
}
