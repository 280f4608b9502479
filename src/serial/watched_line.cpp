/*
 * Forwards opening, closing, transfers and buffer clearing to the line it holds, and keeps the
 * name of the port on which a transfer or clearing raised EComPort. Watched is the path shared by
 * ClearBuffer, Write and Read; Open and Close go around it, so their own failures do not set the
 * mark.
 */
#include "serial/watched_line.h"

void WatchedLine::PassSettings() {
    line_->BaudRate = BaudRate;
    line_->Parity = Parity;
    line_->StopBits = StopBits;
    line_->Port = Port;
    line_->Timeouts = Timeouts;
    line_->NetTimeoutMs = NetTimeoutMs;
}

void WatchedLine::SetLostPort(const std::string& port) {
    if (port == lostPort_) return;
    lostPort_ = port;
    if (onLostChanged) onLostChanged();
}

template <typename Call>
auto WatchedLine::Watched(Call call) {
    PassSettings();
    try {
        return call();
    } catch (const EComPort&) {
        // The mark is set before the exception goes on, so onLostChanged has run by the time the
        // caller sees the failure.
        SetLostPort(Port);
        throw;
    }
}

void WatchedLine::SetLine(std::unique_ptr<SerialLine> line) {
    try {
        line_->Close();
    } catch (const EComPort&) {
        // The line is being let go; a failure to close it changes nothing.
    }
    line_ = std::move(line);
    SetLostPort({});
}

void WatchedLine::Open() {
    PassSettings();
    line_->Open();
    if (line_->Connected()) SetLostPort({});
}

void WatchedLine::Close() {
    PassSettings();
    line_->Close();
}

void WatchedLine::ClearBuffer(bool input, bool output) {
    Watched([&] { line_->ClearBuffer(input, output); });
}

int WatchedLine::Write(const void* buffer, int n) {
    return Watched([&] { return line_->Write(buffer, n); });
}

int WatchedLine::Read(void* buffer, int n) {
    return Watched([&] { return line_->Read(buffer, n); });
}
