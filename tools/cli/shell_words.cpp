#include "shell_words.h"

namespace cli {

namespace {

// Characters that a shell takes as they are; any byte of a UTF-8 sequence
// (a Cyrillic letter) among them.
bool Plain(char c, Shell shell) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    const std::string_view plain = shell == Shell::Posix ? "_-./:@+,=%" : "_-./:\\@#$";
    return plain.find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view word, Shell shell) {
    bool plain = !word.empty();
    for (const char c : word) plain = plain && Plain(c, shell);
    if (plain) return std::string(word);
    const auto inDoubleQuotes = [word] {
        std::string quoted(1, '"');
        quoted.append(word);
        quoted.push_back('"');
        return quoted;
    };
    // Windows allows no '"' in a name; what cmd.exe would act on inside
    // double quotes ("%") is not typed in a path by hand.
    if (shell == Shell::Cmd) return inDoubleQuotes();
    if (word.find_first_of("$`\\\"!") == std::string_view::npos) return inDoubleQuotes();
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "'";
}

std::string ShellWord(std::string_view word) { return ShellWord(word, SystemShell()); }

}  // namespace cli
