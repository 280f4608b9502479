#pragma once

#include <string>
#include <string_view>

namespace cli {

// The shell a user types our hints into: Linux's sh and its kin, or
// Windows' cmd.exe (PowerShell takes cmd's double quotes the same way for
// the paths Windows allows).
enum class Shell { Posix, Cmd };

// The shell of this system.
Shell SystemShell();

// `word` as one argument of a command typed into `shell`, for the hints
// that name a file ("создайте его: orbi3-cli create \"Z:\…\котельная 3.dat\""):
// as it is when the shell takes it so, in double quotes when it has blanks
// or characters the shell would act on; on Linux in single quotes when even
// double quotes would not keep it as it is ("$", "`", "\", "\"", "!").
std::string ShellWord(std::string_view word, Shell shell);

// ShellWord for this system's shell.
std::string ShellWord(std::string_view word);

}  // namespace cli
