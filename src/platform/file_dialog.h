#pragma once

#include <optional>
#include <string>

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

    // Shows a dialog in which the user names a plain text file to save
    // (the exchange log); the chosen full name, or nothing when the user
    // cancelled. Scripted dialogs answer it like Execute.
    virtual std::optional<std::string> ExecuteSaveText(const std::string& title) {
        return Execute(title);
    }
};
