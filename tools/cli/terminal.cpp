#include "terminal.h"

#include <unistd.h>

#include <string_view>

namespace cli {

void TerminalLine::Redraw(const std::string& text) {
    const std::size_t width = TextWidth(text);
    // Appended piece by piece: GCC 12 warns falsely on "\r" + text.
    std::string line = "\r";
    line += text;
    if (console_.Escapes(stream_)) {
        // Clearing to the end of the line removes the rest of a longer text.
        line += "\033[K";
    } else if (open_ && width_ > width) {
        line.append(width_ - width, ' ');
    }
    console_.Write(stream_, line);
    open_ = true;
    width_ = width;
}

void TerminalLine::Clear() {
    if (!open_) return;
    std::string line = "\r";
    if (console_.Escapes(stream_)) {
        line += "\033[K";
    } else {
        line.append(width_, ' ');
        line += '\r';
    }
    console_.Write(stream_, line);
    open_ = false;
    width_ = 0;
}

void TerminalLine::Break() {
    if (!open_) return;
    console_.Write(stream_, "\n");
    open_ = false;
    width_ = 0;
}

namespace {

// `text` in lower case, for the letters an answer is made of: Latin, and
// the Cyrillic А to Я (U+0410 to U+042F, two bytes each in UTF-8).
std::string LowerCase(std::string_view text) {
    std::string lower;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (c >= 'A' && c <= 'Z') {
            lower.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А to П
            lower += {static_cast<char>(0xD0), static_cast<char>(next + 0x20)};
            ++i;
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р to Я
            lower += {static_cast<char>(0xD1), static_cast<char>(next - 0x20)};
            ++i;
        } else {
            lower.push_back(static_cast<char>(c));
        }
    }
    return lower;
}

}  // namespace

bool IsYesAnswer(const std::string& line) {
    constexpr std::string_view kBlanks = " \t\r\n\v\f";
    const auto first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos) return false;
    const auto last = line.find_last_not_of(kBlanks);
    const std::string answer = LowerCase(std::string_view(line).substr(first, last - first + 1));
    return answer == "да" || answer == "д" || answer == "y" || answer == "yes";
}

MessageResult AskOnTerminal(const std::string& text, const std::string& caption, std::FILE* input,
                            std::FILE* prompt) {
    Write(prompt, caption + ": " + text + " [да/нет] ");
    // Without a terminal there is no one to answer; a script that means to
    // recreate the file says so with --force.
    if (!::isatty(::fileno(input))) {
        Write(prompt, "\n");
        return MessageResult::No;
    }
    std::string line;
    for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input)) {
        line.push_back(static_cast<char>(c));
    }
    if (std::feof(input)) Write(prompt, "\n");
    return IsYesAnswer(line) ? MessageResult::Yes : MessageResult::No;
}

TerminalMessageBoxes::TerminalMessageBoxes(TerminalLine& errorLine, QuestionAnswerer answerer)
    : errorLine_(errorLine), answerer_(std::move(answerer)) {}

void TerminalMessageBoxes::Print(std::FILE* stream, const std::string& text) {
    errorLine_.Break();
    Write(stream, text + "\n");
}

MessageResult TerminalMessageBoxes::Show(const std::string& text, const std::string& caption,
                                         MessageIcon icon, MessageButtons buttons) {
    if (buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoDefaultNo) {
        errorLine_.Break();
        return answerer_ ? answerer_(text, caption) : MessageResult::No;
    }
    const bool information = icon == MessageIcon::Information;
    Print(information ? stdout : stderr, caption.empty() ? text : caption + ": " + text);
    return buttons == MessageButtons::RetryCancel ? MessageResult::Cancel : MessageResult::Ok;
}

void TerminalMessageBoxes::ShowMessage(const std::string& text) { Print(stdout, text); }

void TerminalMessageBoxes::ShowException(const std::string& message) { Print(stderr, message); }

void TerminalProgressView::Draw() {
    // Nothing is being fetched before the first block is asked for.
    if (!enabled_ || !progressShown_ || position_ == 0) return;
    line_.Redraw(label_ + ": блок " + std::to_string(position_) + " из " +
                 std::to_string(maximum_));
}

void TerminalProgressView::ReadingStarts(int blocks) {
    maximum_ = blocks;
    position_ = 0;
    progressShown_ = true;
    Draw();
}

void TerminalProgressView::BlockAsked(int block) {
    position_ = block;
    Draw();
}

void TerminalProgressView::RequestFailed(std::int32_t code) {
    if (onRequestFailed) onRequestFailed(code);
}

void TerminalProgressView::Finish() {
    if (!progressShown_) return;
    progressShown_ = false;
    // The end of the read is told in a message of its own; the line would
    // say it twice.
    if (enabled_) line_.Clear();
}

}  // namespace cli
