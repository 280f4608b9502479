/*
 * Stands in for the user: each dialog call records what it was given and takes its answer from the
 * front of a queue the test filled beforehand, without ever waiting. Message boxes, single-path
 * dialogs and multiple-file dialogs have separate queues, so an answer for one sort is never used
 * up by another.
 */
#include "support/scripted.h"

MessageResult ScriptedMessageBoxes::Show(const std::string& text, const std::string& caption,
                                         MessageIcon icon, MessageButtons buttons) {
    MessageResult answer = DefaultAnswer(buttons);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // The answer is settled before the hook runs, so an Answer() made inside the hook serves the
    // next box, not this one.
    shown_.push_back({ShownMessage::Kind::Box, text, caption, icon, buttons, answer});
    if (onShow) onShow(shown_.back());
    return answer;
}

// Offers only Ok and leaves the script alone, so a queued answer waits for the next Show.
void ScriptedMessageBoxes::ShowMessage(const std::string& text) {
    shown_.push_back({ShownMessage::Kind::ShowMessage, text, "", MessageIcon::Information,
                      MessageButtons::Ok, MessageResult::Ok});
    if (onShow) onShow(shown_.back());
}

void ScriptedMessageBoxes::ShowException(const std::string& message) {
    shown_.push_back({ShownMessage::Kind::Exception, message, "", MessageIcon::Error,
                      MessageButtons::Ok, MessageResult::Ok});
    if (onShow) onShow(shown_.back());
}

std::vector<std::string> ScriptedMessageBoxes::Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : shown_) texts.push_back(m.text);
    return texts;
}

std::optional<std::string> ScriptedFileDialog::Execute(const std::string& title) {
    titles_.push_back(title);
    // A used-up script and a queued Cancel() look the same to the caller: both give no value.
    if (answers_.empty()) return std::nullopt;
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<std::string> ScriptedFileDialog::ExecuteSave(const std::string& title,
                                                           const std::string& suggested,
                                                           const std::string& filter) {
    saveOffers_.push_back({suggested, filter});
    // Execute records the title. After Choose("a") and Cancel(), a save dialog gets "a" and a
    // folder dialog after it is cancelled, as they share one queue.
    return Execute(title);
}

std::optional<std::string> ScriptedFileDialog::ExecuteOpen(const std::string& title,
                                                           const std::string& filter) {
    openFilters_.push_back(filter);
    return Execute(title);
}

std::vector<std::string> ScriptedFileDialog::ExecuteOpenFiles(const std::string& title,
                                                              const std::string& folder,
                                                              const std::string& filter) {
    // The title is recorded here because this dialog bypasses Execute and has its own queue of
    // lists.
    titles_.push_back(title);
    openFolders_.push_back(folder);
    openFilters_.push_back(filter);
    if (fileLists_.empty()) return {};
    std::vector<std::string> answer = std::move(fileLists_.front());
    fileLists_.pop_front();
    return answer;
}

std::optional<std::string> ScriptedFileDialog::ExecuteFolder(const std::string& title,
                                                             const std::string& suggested) {
    folderOffers_.push_back(suggested);
    return Execute(title);
}
