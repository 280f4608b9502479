#include <windows.h>

#include <algorithm>

#include "console_output.h"
#include "shell_words.h"

namespace cli {

namespace {

HANDLE HandleOf(std::FILE* stream) {
    return ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

// A console answers GetConsoleMode; a file, a pipe or NUL does not (the C
// library's isatty says yes to NUL too).
class WindowsConsoleCalls final : public ConsoleCalls {
  public:
    bool IsConsole(std::FILE* stream) override {
        DWORD mode = 0;
        const HANDLE handle = HandleOf(stream);
        return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
               ::GetConsoleMode(handle, &mode) != 0;
    }
    bool EnableEscapes(std::FILE* stream) override {
        const HANDLE handle = HandleOf(stream);
        DWORD mode = 0;
        if (!::GetConsoleMode(handle, &mode)) return false;
        if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
        return ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    bool WriteWide(std::FILE* stream, std::u16string_view text) override {
        // Whatever the C library still holds goes first, in its order.
        std::fflush(stream);
        const HANDLE handle = HandleOf(stream);
        while (!text.empty()) {
            // A console takes a bounded amount a call.
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
            // Never between the halves of a surrogate pair.
            if (chunk < text.size() && text[chunk - 1] >= 0xD800 && text[chunk - 1] < 0xDC00) {
                --chunk;
            }
            DWORD written = 0;
            if (!::WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0) {
                return false;
            }
            text.remove_prefix(written);
        }
        return true;
    }
    bool WriteBytes(std::FILE* stream, std::string_view bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
               std::fflush(stream) == 0;
    }
    std::optional<std::uint64_t> FileSize(std::FILE* stream) override {
        const HANDLE handle = HandleOf(stream);
        // NUL and a pipe are no disk file; a console answered IsConsole.
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
            ::GetFileType(handle) != FILE_TYPE_DISK) {
            return std::nullopt;
        }
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle, &size)) return std::nullopt;
        return static_cast<std::uint64_t>(size.QuadPart);
    }
};

}  // namespace

TextFileForm SystemTextFileForm() { return TextFileForm::Notepad; }

Shell SystemShell() { return Shell::Cmd; }

ConsoleCalls& SystemConsoleCalls() {
    static WindowsConsoleCalls calls;
    return calls;
}

}  // namespace cli
