#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "serial/line_address.h"
#include "serial/net_socket.h"
#include "serial/serial_line.h"

// A serial line reached through a serial device server over TCP. The
// serial port's per-byte time-outs mean nothing here: a reply may come in
// one segment or in twenty, after the network's round trip. So a read of n
// bytes waits for them the network allowance (NetTimeoutMs) plus their wire
// time at the line's speed, and ends as soon as all have come; the
// exchange's time-out settings are not used. A connection that the server
// closes or resets raises EComPort, as a lost serial port does, naming the
// address and the reason; the next Open connects again.
class NetLine : public SerialLine {
  public:
    explicit NetLine(LineAddress address);

    bool Connected() const override { return socket_.IsOpen(); }
    void Open() override;
    void Close() override;
    // Drops whatever the server has sent that was not read: the rest of an
    // earlier reply, or bytes it sent at connect.
    void ClearBuffer(bool input, bool output) override;
    int Write(const void* buffer, int n) override;
    int Read(void* buffer, int n) override;
    std::string LostText() const override;

  protected:
    const LineAddress& Address() const { return address_; }
    // "Чтение из tcp://host:4001" and the like, for the exceptions.
    std::string Step(const char* what) const;
    // Waits up to `waitMs` for what the server sends and takes it in
    // (Receive); false when nothing came.
    bool ReceiveSome(int waitMs, const char* step);
    void Send(std::span<const std::uint8_t> bytes, const char* step);

    // What the server sent, as it came; a raw line takes it all as data.
    virtual void Receive(std::span<const std::uint8_t> bytes);
    // Called once connected, before Open returns.
    virtual void AfterConnect(int /*budgetMs*/) {}
    // The bytes that carry `data` to the server.
    virtual std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data) const;
    // Tells the server to drop what it holds for the port; nothing on a raw
    // line.
    virtual void PurgeFarPort() {}

    // Data received, not yet read.
    std::deque<std::uint8_t> data_;

  private:
    LineAddress address_;
    NetSocket socket_;
};

// tcp://: the frames as they are on the wire. The line settings are the far
// port's business and are not sent.
class TcpLine final : public NetLine {
  public:
    explicit TcpLine(LineAddress address) : NetLine(std::move(address)) {}
};

// How long a connection may take to be made.
inline constexpr int kNetConnectTimeoutMs = 5000;
