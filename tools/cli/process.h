#pragma once

#include <memory>
#include <string>
#include <vector>

namespace cli {

// What a command needs of its process beyond files and the serial port.
enum class ProcessNeeds {
    Plain,
    // Text drawn into a PDF: on Linux a QGuiApplication, on the offscreen
    // platform so that no screen is needed, and only for such a command,
    // which alone pays for starting Qt Gui.
    DrawnText,
};

// What the command line sets up in its process before a command runs, per
// system: on Linux the application object that the serial port needs; on
// Windows a console that shows UTF-8 and its escape sequences, and the
// arguments as the user typed them, whatever the system's code page.
class Process {
  public:
    Process(int argc, char** argv);
    // Before the command runs, once its needs are known from the arguments.
    // Windows' command line has no Qt: nothing is drawn there, and the
    // command line refuses what would be.
    void Start(ProcessNeeds needs);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The arguments after the program's name, as UTF-8.
    const std::vector<std::string>& Arguments() const { return arguments_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<std::string> arguments_;
};

// True when standard error is a terminal that shows the progress line.
bool ErrorIsTerminal();

}  // namespace cli
