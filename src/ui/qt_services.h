#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_dialog.h"
#include "platform/messages.h"

class QFileDialog;
class QMessageBox;

// The program's title: the caption of ShowMessage and of the exception box.
inline constexpr const char* kApplicationTitle = "Чтение архива ОРБИ-3";

// The width a window needs for its caption to show whole in the title bar.
int CaptionWidth(const QString& caption);

// Real message boxes: no owner window, modal for the whole application.
class QtMessageBoxes final : public MessageBoxes {
  public:
    explicit QtMessageBoxes(std::string title = kApplicationTitle) : title_(std::move(title)) {}

    MessageResult Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    void ShowMessage(const std::string& text) override;
    void ShowException(const std::string& message) override;

    // The box that Show runs, ready but not shown.
    static std::unique_ptr<QMessageBox> MakeBox(const std::string& text, const std::string& caption,
                                                MessageIcon icon, MessageButtons buttons);
    // The box that ShowMessage runs, ready but not shown.
    static std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text,
                                                       const std::string& caption);

  private:
    std::string title_;
};

// The archive file dialog: an open dialog that also takes the name of a
// file that does not exist yet, with the two filters of the archive files.
// It keeps the last chosen name and leaves the working folder as it was.
class QtFileDialog final : public FileDialog {
  public:
    std::optional<std::string> Execute(const std::string& title) override;
    std::optional<std::string> ExecuteSave(const std::string& title, const std::string& suggested,
                                           const std::string& filter) override;
    std::optional<std::string> ExecuteFolder(const std::string& title,
                                             const std::string& suggested) override;
    std::optional<std::string> ExecuteOpen(const std::string& title,
                                           const std::string& filter) override;
    std::vector<std::string> ExecuteOpenFiles(const std::string& title, const std::string& folder,
                                              const std::string& filter) override;

    // The dialog that Execute runs, ready but not shown.
    std::unique_ptr<QFileDialog> MakeDialog(const std::string& title) const;
    // The dialog that ExecuteOpen runs, ready but not shown: it offers the
    // file last chosen, found by the name the read and create commands take
    // ("котельная" for "котельная.dat"), since it opens existing files only.
    std::unique_ptr<QFileDialog> MakeOpenDialog(const std::string& title,
                                                const std::string& filter) const;
    // The dialog that ExecuteSave runs, ready but not shown.
    static std::unique_ptr<QFileDialog> MakeSaveDialog(const std::string& title,
                                                       const std::string& suggested,
                                                       const std::string& filter);

    // The name last chosen, as the next dialog offers it.
    void SetLastName(const QString& name) { lastName_ = name; }

  private:
    QString lastName_;
};
