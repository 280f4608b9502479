#pragma once

#include <optional>
#include <string>
#include <vector>

// The archive file choice dialog: an open dialog in which the user may also
// type the name of a file that does not exist yet.
class FileDialog {
  public:
    virtual ~FileDialog() = default;

    // Shows the dialog with the given title; the chosen full name, or
    // nothing when the user cancelled.
    virtual std::optional<std::string> Execute(const std::string& title) = 0;

    // The extension the dialog would append, with its dot.
    virtual std::string DefaultExt() const { return ".dat"; }

    // A save dialog for an export, offering `suggested` (a full name) and one
    // file type, `filter`, e.g. "Файлы CSV (*.csv)", whose extension it
    // appends to a name typed without one. It asks before a file is
    // replaced. The chosen full name, or nothing when the user cancelled; a
    // dialog that cannot save is always cancelled.
    virtual std::optional<std::string> ExecuteSave(const std::string& title,
                                                   const std::string& suggested,
                                                   const std::string& filter) {
        (void)title;
        (void)suggested;
        (void)filter;
        return std::nullopt;
    }

    // An open dialog for one existing file, offering the file types
    // `filter` ("Файлы архива (*.dat);;Все файлы (*)"), the first one
    // chosen, at the file last chosen. Nothing when the user cancelled.
    virtual std::optional<std::string> ExecuteOpen(const std::string& title,
                                                   const std::string& filter) {
        (void)filter;
        return Execute(title);
    }

    // An open dialog for existing files, one or several, starting in the
    // folder `folder` (may be empty) and offering the file types `filter`
    // ("Файлы архива (*.dat);;Все файлы (*)"), the first one chosen. The
    // chosen full names; none when the user cancelled.
    virtual std::vector<std::string> ExecuteOpenFiles(const std::string& title,
                                                      const std::string& folder,
                                                      const std::string& filter) {
        (void)title;
        (void)folder;
        (void)filter;
        return {};
    }

    // A folder choice, starting at `suggested` (may be empty). The chosen
    // folder's full name, or nothing when the user cancelled.
    virtual std::optional<std::string> ExecuteFolder(const std::string& title,
                                                     const std::string& suggested) {
        (void)title;
        (void)suggested;
        return std::nullopt;
    }
};
