#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The system calls behind standard output and error, as a seam, so that
// tests see what a console is given (a real console cannot be driven in a
// test). One file per system implements the real ones.
class ConsoleCalls {
  public:
    virtual ~ConsoleCalls() = default;
    // Whether `stream` (stdout or stderr) is a console that takes its text
    // in UTF-16, as a Windows console does. A Linux terminal takes bytes.
    virtual bool IsConsole(std::FILE* stream) = 0;
    // Asks the console to draw escape sequences; false where it cannot
    // (older Windows consoles).
    virtual bool EnableEscapes(std::FILE* stream) = 0;
    // WriteConsoleW.
    virtual bool WriteWide(std::FILE* stream, std::u16string_view text) = 0;
    // The bytes as they are, flushed.
    virtual bool WriteBytes(std::FILE* stream, std::string_view bytes) = 0;
    // The size of the file on disk that `stream` goes to; none for a
    // console, a pipe or a device.
    virtual std::optional<std::uint64_t> FileSize(std::FILE* stream) = 0;
};

// The real calls of this system.
ConsoleCalls& SystemConsoleCalls();

// How text meant to be read goes into a file that output was redirected
// to: as written on Linux, whose editors take UTF-8 and "\n"; on Windows
// as Notepad and the other editors there take a text file for sure, with a
// byte-order mark at its start and "\r\n" at the end of each line (as the
// spreadsheet exports are written).
enum class TextFileForm { AsWritten, Notepad };

// The form of this system.
TextFileForm SystemTextFileForm();

// Standard output and error as the program writes its UTF-8 text: a
// console gets it as UTF-16, which it shows whatever its code page; a file
// or a pipe gets the UTF-8 bytes.
class ConsoleOutput {
  public:
    explicit ConsoleOutput(ConsoleCalls& calls, TextFileForm form = TextFileForm::AsWritten);

    // False when the text could not be written.
    bool Write(std::FILE* stream, std::string_view text);
    // Whether `stream` is a console (see ConsoleCalls::IsConsole).
    bool IsConsole(std::FILE* stream) const { return StateOf(stream).console; }
    // Whether a line on `stream` may be redrawn with the escape sequence
    // that clears to its end; where not, only "\r" and blanks.
    bool Escapes(std::FILE* stream) const { return StateOf(stream).escapes; }
    // From now on `stream` carries text for a person to read (a table, a
    // report's lines), not data for another program: in a file it takes
    // the system's TextFileForm.
    void MarkReadable(std::FILE* stream) { StateOf(stream).readable = true; }

  private:
    struct State {
        bool console = false;
        bool escapes = true;
        bool readable = false;
    };
    const State& StateOf(std::FILE* stream) const { return stream == stderr ? error_ : output_; }
    State& StateOf(std::FILE* stream) { return stream == stderr ? error_ : output_; }

    ConsoleCalls& calls_;
    TextFileForm form_;
    State output_;
    State error_;
};

// The process's standard output and error, on the system's calls.
ConsoleOutput& Console();

// Console().Write, and a printf to it.
bool Write(std::FILE* stream, std::string_view text);
[[gnu::format(printf, 2, 3)]] void Print(std::FILE* stream, const char* format, ...);

// UTF-8 as UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

// The characters `text` shows in a terminal, counting each UTF-8
// sequence once.
std::size_t TextWidth(std::string_view text);

}  // namespace cli
