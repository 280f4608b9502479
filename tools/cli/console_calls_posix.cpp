/*
 * Carries standard output and error on a POSIX system, where the program's UTF-8 goes through
 * stdio unchanged. IsConsole says no even for a terminal, so ConsoleOutput sends its text through
 * WriteBytes and never calls WriteWide.
 */
#include <sys/stat.h>

#include "console_output.h"
#include "shell_words.h"

namespace cli {

namespace {

// A Linux terminal shows UTF-8 bytes and draws escape sequences as it is.
class PosixConsoleCalls final : public ConsoleCalls {
  public:
    bool IsConsole(std::FILE*) override { return false; }
    bool EnableEscapes(std::FILE*) override { return true; }
    bool WriteWide(std::FILE*, std::u16string_view) override { return false; }
    bool WriteBytes(std::FILE* stream, std::string_view bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
               std::fflush(stream) == 0;
    }
    std::optional<std::uint64_t> FileSize(std::FILE* stream) override {
        struct stat status {};
        // fstat asks about the descriptor, not stdio's buffer; WriteBytes flushes after each
        // write, so the size covers what it wrote.
        if (::fstat(::fileno(stream), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return static_cast<std::uint64_t>(status.st_size);
    }
};

}  // namespace

TextFileForm SystemTextFileForm() { return TextFileForm::AsWritten; }

Shell SystemShell() { return Shell::Posix; }

ConsoleCalls& SystemConsoleCalls() {
    static PosixConsoleCalls calls;
    return calls;
}

}  // namespace cli
