#include "console_output.h"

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
};

}  // namespace

ConsoleCalls& SystemConsoleCalls() {
    static PosixConsoleCalls calls;
    return calls;
}

}  // namespace cli
