/*
 * Takes the user from the choice of an archive, through the choice of files, to the merge, and
 * reports the result twice: file by file in a box and as one returned line. A cancelled or refused
 * step returns an empty line before the import is reached. The name rule comes before the file
 * choice, because the second dialog opens in the folder of the accepted archive.
 */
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
    // Stored before the files are chosen, so cancelling the second dialog still leaves the new
    // archive name with the caller; a refused name never gets here.
    archive = name.fileName;
    const std::vector<std::string> chosen = dialog.ExecuteOpenFiles(
        kAddToHistoryFilesTitle, Utf8Of(archivePath.parent_path()), kAddToHistoryFilter);
    if (chosen.empty()) return {};

    std::vector<std::filesystem::path> files;
    for (const std::string& file : chosen) files.push_back(PathFromUtf8(file));
    const HistoryImport import = ImportArchiveFiles(archivePath, files, clock.Now());

    // A history that cannot take them is told first: no file went in, and
    // only the files skipped for their own reasons are named.
    std::string text = import.updated ? "" : "История не обновлена: " + import.problem + "\n\n";
    const int skipped = SkippedFiles(import);
    for (const ImportedFile& file : import.files) {
        if (!import.updated && file.skip == ImportSkip::None) continue;
        text += Utf8Of(file.file.filename()) + ": " + ImportedFileText(file) + "\n";
        if (const std::string warning = ImportWarningText(file); !warning.empty()) {
            text += "внимание: " + warning + "\n";
        }
    }
    std::string outcome;
    if (import.updated) {
        outcome = "В историю " + Utf8Of(import.historyFile.filename()) +
                  " добавлено записей: " + std::to_string(import.added);
        if (skipped > 0) outcome += ", пропущено файлов: " + std::to_string(skipped);
    } else {
        outcome = "История не обновлена: " + import.problem;
    }
    if (import.updated) {
        // The line for the status bar also closes the box's text, after a blank line. On a failure
        // the problem already stands at the top, so only the trailing line breaks are removed.
        text += "\n" + outcome;
    } else {
        while (!text.empty() && text.back() == '\n') text.pop_back();
    }
    messages.Show(text, kAddToHistoryTitle,
                  import.updated && skipped == 0 ? MessageIcon::Information : MessageIcon::Warning,
                  MessageButtons::Ok);
    return outcome;
}
