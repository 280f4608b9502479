#include "terminal.h"

#include <unistd.h>

#include <QString>

namespace cli {

void TerminalLine::Redraw(const std::string& text) {
    // Clearing to the end of the line removes the rest of a longer text.
    std::fprintf(stream_, "\r%s\033[K", text.c_str());
    std::fflush(stream_);
    open_ = true;
}

void TerminalLine::Clear() {
    if (!open_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    open_ = false;
}

void TerminalLine::Break() {
    if (!open_) return;
    std::fputc('\n', stream_);
    std::fflush(stream_);
    open_ = false;
}

bool IsYesAnswer(const std::string& line) {
    const QString answer =
        QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().toLower();
    return answer == QStringLiteral("да") || answer == QStringLiteral("д") ||
           answer == QStringLiteral("y") || answer == QStringLiteral("yes");
}

MessageResult AskOnTerminal(const std::string& text, const std::string& caption, std::FILE* input,
                            std::FILE* prompt) {
    std::fprintf(prompt, "%s: %s [да/нет] ", caption.c_str(), text.c_str());
    std::fflush(prompt);
    // Without a terminal there is no one to answer; a script that means to
    // recreate the file says so with --force.
    if (!::isatty(::fileno(input))) {
        std::fputc('\n', prompt);
        std::fflush(prompt);
        return MessageResult::No;
    }
    std::string line;
    for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input)) {
        line.push_back(static_cast<char>(c));
    }
    if (std::feof(input)) {
        std::fputc('\n', prompt);
        std::fflush(prompt);
    }
    return IsYesAnswer(line) ? MessageResult::Yes : MessageResult::No;
}

TerminalMessageBoxes::TerminalMessageBoxes(TerminalLine& errorLine, QuestionAnswerer answerer)
    : errorLine_(errorLine), answerer_(std::move(answerer)) {}

void TerminalMessageBoxes::Print(std::FILE* stream, const std::string& text) {
    errorLine_.Break();
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

MessageResult TerminalMessageBoxes::Show(const std::string& text, const std::string& caption,
                                         MessageIcon icon, MessageButtons buttons) {
    if (buttons == MessageButtons::YesNo) {
        errorLine_.Break();
        return answerer_ ? answerer_(text, caption) : MessageResult::No;
    }
    const bool information = icon == MessageIcon::Information;
    Print(information ? stdout : stderr, caption.empty() ? text : caption + ": " + text);
    return buttons == MessageButtons::RetryCancel ? MessageResult::Cancel : MessageResult::Ok;
}

void TerminalMessageBoxes::ShowMessage(const std::string& text) { Print(stdout, text); }

void TerminalMessageBoxes::ShowException(const std::string& message) { Print(stderr, message); }

std::optional<std::string> OneShotFileDialog::Execute(const std::string&) {
    if (showings_++ > 0) return std::nullopt;
    return file_;
}

void TerminalProgressView::Draw() {
    // Nothing is being fetched before the first step.
    if (!enabled_ || !progressShown_ || position_ == 0) return;
    line_.Redraw(status_ + ": блок " + std::to_string(position_) + " из " +
                 std::to_string(maximum_));
}

void TerminalProgressView::ShowStatus(const std::string& text) {
    status_ = text;
    Draw();
}

void TerminalProgressView::SetStatusText(const std::string& text) {
    status_ = text;
    Draw();
}

void TerminalProgressView::HideStatus() {}

void TerminalProgressView::StartProgress(int maximum) {
    maximum_ = maximum;
    position_ = 0;
    progressShown_ = true;
    Draw();
}

void TerminalProgressView::StepProgress() {
    if (position_ < maximum_) ++position_;
    Draw();
}

void TerminalProgressView::HideProgress() {
    progressShown_ = false;
    // The status that follows is also shown as a message; drawing it here
    // too would print it twice.
    if (enabled_) line_.Clear();
}

}  // namespace cli
