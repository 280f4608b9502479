/*
 * Carries requests and replies over one TCP connection. Incoming bytes go from the socket through
 * ReceiveSome and the virtual Receive into data_, where Read takes them; outgoing ones go through
 * Encode and Send. A derived line changes the protocol in those virtual steps, while buffering and
 * deadlines stay here.
 */
#include "serial/net_line.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    // The cast cuts off fractions, so less than a whole millisecond left counts as none.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

NetLine::NetLine(LineAddress address) : address_(std::move(address)) { Port = address_.Text(); }

std::string NetLine::Step(const char* what) const { return what + address_.Text(); }

std::string NetLine::LostText() const {
    return "Соединение с " + address_.Text() +
           " потеряно. Проверьте сеть и преобразователь, повторите команду.";
}

void NetLine::Open() {
    if (Connected()) return;
    data_.clear();
    socket_.Connect(address_.name, address_.tcpPort, kNetConnectTimeoutMs, Step("Подключение к "));
    // Connected() looks only at the socket, so it must be closed when the set-up fails, or the
    // next Open would return at once with the line half prepared.
    try {
        AfterConnect(NetTimeoutMs);
    } catch (...) {
        socket_.Close();
        throw;
    }
}

void NetLine::Close() {
    socket_.Close();
    data_.clear();
}

void NetLine::Receive(std::span<const std::uint8_t> bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> NetLine::Encode(std::span<const std::uint8_t> data) const {
    return {data.begin(), data.end()};
}

// True means that the socket gave bytes, not that data_ grew: an overriding Receive decides what
// counts as data.
bool NetLine::ReceiveSome(int waitMs, const char* step) {
    std::uint8_t buffer[4096];
    const int got = socket_.Receive(buffer, sizeof buffer, waitMs, Step(step));
    if (got == 0) return false;
    Receive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
    return true;
}

void NetLine::Send(std::span<const std::uint8_t> bytes, const char* step) {
    socket_.SendAll(bytes.data(), static_cast<int>(bytes.size()), Step(step));
}

void NetLine::ClearBuffer(bool input, bool output) {
    if (!Connected()) throw EComPort(Step("Очистка буферов "), "соединение закрыто");
    // The far port goes first: after a local drain it could still send on its old bytes.
    if (input || output) PurgeFarPort();
    if (!input) return;
    // Whatever has arrived by now is stale.
    while (ReceiveSome(0, "Очистка буферов ")) {
    }
    data_.clear();
}

int NetLine::Write(const void* buffer, int n) {
    // A request begins its own exchange: bytes that came after the buffers
    // were cleared (a server's greeting or a late reply, sent at connect
    // and still on their way then) are stale, and taken for this request's
    // reply they would put an old block in its place.
    while (ReceiveSome(0, "Запись в ")) {
    }
    data_.clear();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    Send(Encode(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(n))), "Запись в ");
    return n;
}

int NetLine::Read(void* buffer, int n) {
    const int bits = BitsPerCharacter(Parity.Bits, StopBits);
    // At 10 bits a character, 100 bytes at 9600 baud add 104166 µs. The long long factor leads
    // because the product outgrows an int within a few hundred bytes.
    const long long wireUs = 1'000'000LL * bits * n / BaudRateValue(BaudRate);
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(NetTimeoutMs) + std::chrono::microseconds(wireUs);
    auto* out = static_cast<std::uint8_t*>(buffer);
    int got = 0;
    for (;;) {
        // Buffered bytes are taken before the clock is read, so those already here count even at
        // the deadline; any beyond n stay for the next Read.
        const int take = std::min<int>(n - got, static_cast<int>(data_.size()));
        std::copy_n(data_.begin(), take, out + got);
        data_.erase(data_.begin(), data_.begin() + take);
        got += take;
        if (got == n) return got;
        const int left = MsLeft(deadline);
        if (left == 0) return got;
        ReceiveSome(left, "Чтение из ");
    }
}
