#pragma once

// One TCP connection to a serial device server, in the network lines' terms:
// every failure raises EComPort naming the step and the reason in the user's
// words. net_socket_posix.cpp is BSD sockets, net_socket_windows.cpp Winsock.

#include <cstdint>
#include <string>

#include "serial/serial_line.h"

class NetSocket {
  public:
    NetSocket() = default;
    ~NetSocket() { Close(); }
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Resolves `host` and connects to the first of its addresses that
    // answers within `timeoutMs` altogether, with keepalive on and no
    // delay of small writes. Raises, naming `step`, when the name does not
    // resolve or no address takes the connection.
    void Connect(const std::string& host, int port, int timeoutMs, const std::string& step);
    void Close();
    bool IsOpen() const { return handle_ != kNoSocket; }

    // Sends all `n` bytes; raises when the connection is gone.
    void SendAll(const std::uint8_t* data, int n, const std::string& step);
    // Waits up to `waitMs` for bytes and stores up to `n` of them; returns
    // their number, 0 when none came in time. Raises when the server closed
    // or reset the connection.
    int Receive(std::uint8_t* buffer, int n, int waitMs, const std::string& step);

  private:
    static constexpr std::intptr_t kNoSocket = -1;
    std::intptr_t handle_ = kNoSocket;
};

// Why the connection failed, by the system's error number, in the user's
// words (a serial port's words for the numbers that are not the network's).
std::string NetErrorText(int errorCode);

// The words for a connection that the server ended.
inline const char* const kNetClosedText = "соединение закрыто удаленной стороной";
