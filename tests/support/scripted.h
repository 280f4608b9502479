#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "platform/messages.h"

// What a box showed, as the user would have seen it.
struct ShownMessage {
    enum class Kind { Box, ShowMessage, Exception };
    Kind kind = Kind::Box;
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    MessageResult answer = MessageResult::Ok;
};

// Answers message boxes from a script and records every box shown. A box
// without a scripted answer gets its default (first) button.
class ScriptedMessageBoxes : public MessageBoxes {
  public:
    MessageResult Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    void ShowMessage(const std::string& text) override;
    void ShowException(const std::string& message) override;

    void Answer(MessageResult result) { answers_.push_back(result); }
    const std::vector<ShownMessage>& Shown() const { return shown_; }
    std::vector<std::string> Texts() const;
    void Clear() {
        shown_.clear();
        answers_.clear();
    }
    // Called after a box was recorded, before its answer is returned; lets
    // a test look at the program's state while the box is up.
    std::function<void(const ShownMessage&)> onShow;

  private:
    std::vector<ShownMessage> shown_;
    std::deque<MessageResult> answers_;
};

// Answers the file dialog from a script and records each title it showed.
// With the script used up, the dialog is cancelled. Open and save dialogs
// take their answers from the same script.
class ScriptedFileDialog : public FileDialog {
  public:
    std::optional<std::string> Execute(const std::string& title) override;
    std::optional<std::string> ExecuteSave(const std::string& title, const std::string& suggested,
                                           const std::string& filter) override;
    // The name and file type each save dialog offered.
    struct SaveOffer {
        std::string suggested;
        std::string filter;
    };
    const std::vector<SaveOffer>& SaveOffers() const { return saveOffers_; }
    std::optional<std::string> ExecuteFolder(const std::string& title,
                                             const std::string& suggested) override;
    // The folder each folder choice started at.
    const std::vector<std::string>& FolderOffers() const { return folderOffers_; }

    // Answered from the queue of Choose and Cancel; the filter is kept.
    std::optional<std::string> ExecuteOpen(const std::string& title,
                                           const std::string& filter) override;
    // Several files for ExecuteOpenFiles; none cancels it. The filter each
    // one offered is kept.
    std::vector<std::string> ExecuteOpenFiles(const std::string& title, const std::string& folder,
                                              const std::string& filter) override;
    void ChooseFiles(std::vector<std::string> names) { fileLists_.push_back(std::move(names)); }
    const std::vector<std::string>& OpenFilters() const { return openFilters_; }
    const std::vector<std::string>& OpenFolders() const { return openFolders_; }

    void Choose(std::string name) { answers_.emplace_back(std::move(name)); }
    void Cancel() { answers_.emplace_back(std::nullopt); }
    const std::vector<std::string>& Titles() const { return titles_; }

  private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<std::string> titles_;
    std::vector<SaveOffer> saveOffers_;
    std::vector<std::string> folderOffers_;
    std::deque<std::vector<std::string>> fileLists_;
    std::vector<std::string> openFilters_;
    std::vector<std::string> openFolders_;
};
