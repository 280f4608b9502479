#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "ui/file_filters.h"

// Файл → Добавить в историю…: old archive files (copies, .bak files, files
// from another computer) merged into the history of an archive file.

inline constexpr const char* kAddToHistoryTitle = "Добавление в историю";
inline constexpr const char* kAddToHistoryArchiveTitle =
    "Добавление в историю: файл архива, в историю которого добавить";
inline constexpr const char* kAddToHistoryFilesTitle = "Добавление в историю: файлы для добавления";

// Asks for the archive file (the dialog offers `archive`, the file last
// chosen, and the name chosen is put back there) and for the files to add,
// imports them, and tells in a box how many records each file added and
// which were skipped and why. The line for the status bar; empty when the
// user cancelled.
std::string AddFilesToHistory(FileDialog& dialog, MessageBoxes& messages, Clock& clock,
                              std::string& archive);
