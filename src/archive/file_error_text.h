#pragma once

#include <string>
#include <system_error>

// Why a file could not be opened, made or written, in the user's words,
// from the system's error (errno) behind it: "папка не существует", with
// the system's own text in parentheses where it adds to ours ("нет места
// на диске (Disk quota exceeded)"). Every front end says it beside its own message: the
// window's status bar and exchange log, orbi3-cli on standard error, the
// viewer's saves.

// What was being done with the file when it failed, where the words depend
// on it.
enum class FileUse {
    // The file itself was opened, read or written.
    Existing,
    // A new file was being made beside it, in its folder (a copy).
    NewBeside,
};

// The reason alone, e.g. "файл только для чтения": words of ours for the
// errors a user can do something about, the system's own text after them
// where it says more, and alone for the other errors. A few errors mean
// different things for a file that is there and one that is not; for those
// the disk is looked at.
std::string FileErrorReason(const std::string& path, std::error_code error,
                            FileUse use = FileUse::Existing);

// The file and the reason, e.g. "/home/user/отчет.csv: нет места на диске".
std::string FileErrorText(const std::string& path, std::error_code error,
                          FileUse use = FileUse::Existing);

// The same for an errno value.
std::string FileErrorText(const std::string& path, int error, FileUse use = FileUse::Existing);

// True when `error` says that the file is not there while its folder is.
bool IsMissingFile(const std::string& path, std::error_code error);
