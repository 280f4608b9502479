#include "console_output.h"

#include <cstdarg>
#include <string>
#include <vector>

namespace cli {

namespace {

// Each "\n" that ends a line as "\r\n", one that has it already left so.
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

ConsoleOutput::ConsoleOutput(ConsoleCalls& calls, TextFileForm form) : calls_(calls), form_(form) {
    for (std::FILE* stream : {stdout, stderr}) {
        State& state = stream == stderr ? error_ : output_;
        state.console = calls_.IsConsole(stream);
        // Only a console can refuse them; a terminal on Linux and anything
        // redirected take the bytes as they are.
        state.escapes = !state.console || calls_.EnableEscapes(stream);
    }
}

bool ConsoleOutput::Write(std::FILE* stream, std::string_view text) {
    if (text.empty()) return true;
    const State& state = StateOf(stream);
    if (state.console) return calls_.WriteWide(stream, Utf16FromUtf8(text));
    if (!state.readable || form_ == TextFileForm::AsWritten) return calls_.WriteBytes(stream, text);
    const std::optional<std::uint64_t> size = calls_.FileSize(stream);
    // A pipe feeds another program, which takes the text as it is.
    if (!size) return calls_.WriteBytes(stream, text);
    // The mark opens the file only: output appended (">>") to a file
    // that has text gets none in its middle.
    std::string bytes = *size == 0 ? std::string(kByteOrderMark) : std::string();
    bytes += WithCrLf(text);
    return calls_.WriteBytes(stream, bytes);
}

ConsoleOutput& Console() {
    static ConsoleOutput console(SystemConsoleCalls(), SystemTextFileForm());
    return console;
}

bool Write(std::FILE* stream, std::string_view text) { return Console().Write(stream, text); }

void Print(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (size > 0) {
        std::vector<char> text(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        Write(stream, std::string_view(text.data(), static_cast<std::size_t>(size)));
    }
    va_end(again);
}

namespace {

// The code point of the UTF-8 sequence at `i`, which moves past it; U+FFFD
// and one byte for anything that is not a whole, shortest sequence.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    int length = 0;
    char32_t point = 0;
    char32_t least = 0;
    if (first < 0x80) {
        ++i;
        return first;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, point = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, point = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, point = first & 0x07, least = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        point = (point << 6) | (next & 0x3F);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(length);
    return point;
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t point = NextCodePoint(text, i);
        if (point < 0x10000) {
            wide.push_back(static_cast<char16_t>(point));
        } else {
            wide.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
    }
    return wide;
}

std::size_t TextWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++width) NextCodePoint(text, i);
    return width;
}

}  // namespace cli
