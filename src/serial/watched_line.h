#pragma once

#include <functional>
#include <memory>
#include <string>

#include "serial/serial_line.h"

// A serial line that remembers when it failed: a transfer or a clearing of
// its buffers that raised means the line is gone (an adapter pulled out, a
// device hung up), although the port may still count as connected. The
// mark stays until the line opens again. Settings are taken from this line
// into the one it watches before each call.
class WatchedLine final : public SerialLine {
  public:
    explicit WatchedLine(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

    // The port's name when it failed, empty while it has not since it
    // last opened.
    const std::string& LostPort() const { return lostPort_; }
    // Closes the line watched so far and watches `line` from now on: the
    // window's port becomes another kind of line.
    void SetLine(std::unique_ptr<SerialLine> line);
    // Called whenever LostPort changes.
    std::function<void()> onLostChanged;

    bool Connected() const override { return line_->Connected(); }
    void Open() override;
    void Close() override;
    void ClearBuffer(bool input, bool output) override;
    int Write(const void* buffer, int n) override;
    int Read(void* buffer, int n) override;
    std::string LostText() const override { return line_->LostText(); }

  private:
    void PassSettings();
    void SetLostPort(const std::string& port);
    template <typename Call>
    auto Watched(Call call);

    std::unique_ptr<SerialLine> line_;
    std::string lostPort_;
};
