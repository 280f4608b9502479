#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "archive/archive_commands.h"
#include "archive/archive_result.h"
#include "console_output.h"
#include "platform/messages.h"

namespace cli {

// Standard error as the progress line and the messages share it: a progress
// line is redrawn in place with "\r" and has no line end until something
// else is printed. Where the console draws no escape sequences, the rest of
// a longer line is covered with blanks instead.
class TerminalLine {
  public:
    explicit TerminalLine(std::FILE* stream, ConsoleOutput& console = Console())
        : stream_(stream), console_(console) {}

    // Redraws the open line with this text.
    void Redraw(const std::string& text);
    // Ends an open line, so that what follows starts on a line of its own.
    void Break();
    // Wipes an open line.
    void Clear();

  private:
    std::FILE* stream_;
    ConsoleOutput& console_;
    bool open_ = false;
    // The characters the open line shows.
    std::size_t width_ = 0;
};

// How a question box is answered on the command line.
using QuestionAnswerer =
    std::function<MessageResult(const std::string& text, const std::string& caption)>;

// Asks on the terminal: prints "caption: text [да/нет] " to `prompt` and
// reads one line from `input`. "да", "д", "y" and "yes" in any case mean
// yes; anything else, end of input, or an input that is not a terminal
// means no (the question is still printed, so that the log shows why).
MessageResult AskOnTerminal(const std::string& text, const std::string& caption, std::FILE* input,
                            std::FILE* prompt);

// True for the answers that mean yes, after trimming blanks.
bool IsYesAnswer(const std::string& line);

// The message boxes of the archive commands as printed lines "caption: text":
// information boxes and ShowMessage on standard output, warnings, errors and
// exceptions on standard error. A question box is answered by `answerer`;
// a box offering Retry and Cancel is printed and answered Cancel, since no
// one can retry in a script.
class TerminalMessageBoxes final : public MessageBoxes {
  public:
    TerminalMessageBoxes(TerminalLine& errorLine, QuestionAnswerer answerer);

    MessageResult Show(const std::string& text, const std::string& caption, MessageIcon icon,
                       MessageButtons buttons) override;
    void ShowMessage(const std::string& text) override;
    void ShowException(const std::string& message) override;

  private:
    void Print(std::FILE* stream, const std::string& text);

    TerminalLine& errorLine_;
    QuestionAnswerer answerer_;
};

// A read's progress as one line on standard error, "\r<label>: блок <n> из
// <max>", drawn only when standard error is a terminal (`enabled`), so that
// logs stay free of carriage returns. A message printed meanwhile ends the
// line, so the block at which a read failed stays in view.
class TerminalProgressView final : public ReadListener {
  public:
    TerminalProgressView(TerminalLine& line, bool enabled) : line_(line), enabled_(enabled) {}

    // The words before the block; "Идет чтение архива" unless set.
    void SetLabel(std::string label) { label_ = std::move(label); }
    // What a failed request tells, as it happens; nothing unless set.
    std::function<void(std::int32_t code)> onRequestFailed;

    void ReadingStarts(int blocks) override;
    void BlockAsked(int block) override;
    void RequestFailed(std::int32_t code) override;
    // The read is over: the line goes, so that what follows starts on a
    // line of its own without it.
    void Finish();

  private:
    void Draw();

    TerminalLine& line_;
    bool enabled_;
    std::string label_ = kArchiveReadingText;
    bool progressShown_ = false;
    int maximum_ = 0;
    int position_ = 0;
};

}  // namespace cli
