/*
 * Builds and reads the Telnet byte stream that carries a remote serial port and its settings.
 * Outgoing line data is escaped, and commands are framed, by functions that only return bytes;
 * sending them is the caller's part. Incoming bytes pass through Decoder::Feed, which separates
 * line data from events and keeps its place between calls. A negotiation event supplies the verb
 * and option that OptionStates::Answer turns into a reply, while ComReplyValue reads the number
 * out of a sub-negotiation event. Requests of our own must be noted with Asked, so that Answer can
 * tell an agreement from a new request.
 */
#include "serial/rfc2217_codec.h"

namespace telnet {

// Doubles each IAC byte (255), which would otherwise start a command: 01 FF 02 becomes 01 FF FF
// 02.
std::vector<std::uint8_t> EscapeData(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    // Room for a few doubled bytes; with more of them the vector simply grows.
    out.reserve(data.size() + 8);
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac) out.push_back(kIac);
    }
    return out;
}

std::vector<std::uint8_t> Negotiation(std::uint8_t verb, std::uint8_t option) {
    return {kIac, verb, option};
}

// Only the value is escaped. The IAC bytes of the frame must stay single, or the receiver would
// read them as data.
std::vector<std::uint8_t> ComPortCommand(ComCommand command, std::span<const std::uint8_t> value) {
    std::vector<std::uint8_t> out{kIac, kSb, kComPortOption, static_cast<std::uint8_t>(command)};
    const std::vector<std::uint8_t> escaped = EscapeData(value);
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

// Most significant byte first: 115200 is 0x0001C200 and gives 00 01 C2 00.
std::vector<std::uint8_t> BaudRateValue(std::uint32_t bitsPerSecond) {
    return {static_cast<std::uint8_t>(bitsPerSecond >> 24),
            static_cast<std::uint8_t>(bitsPerSecond >> 16),
            static_cast<std::uint8_t>(bitsPerSecond >> 8),
            static_cast<std::uint8_t>(bitsPerSecond)};
}

// Appends to `data` and `events` without clearing them. The state, verb and partial
// sub-negotiation live in the object, so a command cut anywhere between two receives is still read
// whole.
void Decoder::Feed(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
                   std::vector<Event>& events) {
    for (const std::uint8_t byte : received) {
        switch (state_) {
            case State::Data:
                if (byte == kIac) {
                    state_ = State::Iac;
                } else {
                    data.push_back(byte);
                }
                break;
            case State::Iac:
                // A doubled IAC is one data byte of value 255.
                if (byte == kIac) {
                    data.push_back(kIac);
                    state_ = State::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    // The range test above rests on WILL, WONT, DO and DONT having consecutive
                    // codes. The option follows in the next byte, so the verb is kept until then.
                    verb_ = byte;
                    state_ = State::Verb;
                } else if (byte == kSb) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    // NOP, go-ahead and the other two-byte commands carry
                    // nothing for a serial line.
                    state_ = State::Data;
                }
                break;
            case State::Verb:
                events.push_back({Event::Kind::Negotiation, verb_, byte, {}});
                state_ = State::Data;
                break;
            case State::Sub:
                // May be an escaped 255 or the start of the closing IAC SE; the next byte decides.
                if (byte == kIac) {
                    state_ = State::SubIac;
                } else {
                    sub_.push_back(byte);
                }
                break;
            case State::SubIac:
                if (byte == kIac) {
                    sub_.push_back(kIac);
                    state_ = State::Sub;
                } else if (byte == kSe) {
                    Event event{Event::Kind::SubNegotiation, 0, 0, {}};
                    // An empty sub-negotiation still yields an event, with option 0 and no
                    // payload; this check keeps front() off an empty vector.
                    if (!sub_.empty()) {
                        event.option = sub_.front();
                        event.payload.assign(sub_.begin() + 1, sub_.end());
                    }
                    events.push_back(std::move(event));
                    sub_.clear();
                    state_ = State::Data;
                } else {
                    // A broken sub-negotiation: dropped, and the stream read
                    // on as if it had ended.
                    sub_.clear();
                    state_ = State::Data;
                }
                break;
        }
    }
}

// Gives nothing unless the event is the server's reply to exactly this command, with a value of
// the right length.
std::optional<std::uint32_t> ComReplyValue(const Event& event, ComCommand command) {
    if (event.kind != Event::Kind::SubNegotiation || event.option != kComPortOption) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& p = event.payload;
    // The server answers with the command's code raised by a fixed offset, which tells its replies
    // from our requests.
    if (p.empty() || p[0] != static_cast<std::uint8_t>(command) + kServerOffset)
        return std::nullopt;
    if (command == ComCommand::SetBaudRate) {
        if (p.size() != 5) return std::nullopt;
        // The inverse of BaudRateValue: 00 01 C2 00 gives 115200. Widening to 32 bits before the
        // shift keeps the top byte from overflowing a signed int.
        return (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 8) | std::uint32_t{p[4]};
    }
    // Replies to the other commands carry a single byte after the code.
    if (p.size() != 2) return std::nullopt;
    return p[1];
}

namespace {

bool Wanted(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

}  // namespace

// WILL offers an option on our side, DO requests one on the server's, so the two are remembered
// apart.
void OptionStates::Asked(std::uint8_t verb, std::uint8_t option) {
    if (verb == kWill) askedLocal_[option] = true;
    if (verb == kDo) askedRemote_[option] = true;
}

// Returns the bytes to send back, or nothing. Only a change of state or a refusal is answered;
// replying to confirmations too could keep both ends answering each other forever.
std::vector<std::uint8_t> OptionStates::Answer(std::uint8_t verb, std::uint8_t option) {
    const bool wanted = Wanted(option);
    switch (verb) {
        case kDo:  // the server asks us to enable the option
            if (option == kComPortOption) comPort_ = true;
            // Already on: a repeated DO changes nothing and gets no answer.
            if (local_[option]) return {};
            if (!wanted) return Negotiation(kWont, option);
            local_[option] = true;
            // An agreement to our own WILL needs no answer.
            if (askedLocal_[option]) return {};
            return Negotiation(kWill, option);
        case kDont:
            if (option == kComPortOption) comPort_ = false;
            // Neither on nor asked for, so there is nothing to withdraw.
            if (!local_[option] && !askedLocal_[option]) return {};
            local_[option] = false;
            // Forgets our earlier request as well, so a later DO counts as the server's own and is
            // answered with WILL.
            askedLocal_[option] = false;
            return Negotiation(kWont, option);
        case kWill:  // the server offers to enable the option on its side
            if (option == kComPortOption) comPort_ = true;
            if (remote_[option]) return {};
            if (!wanted) return Negotiation(kDont, option);
            remote_[option] = true;
            // The server's WILL agrees to our own DO, so the exchange is complete.
            if (askedRemote_[option]) return {};
            return Negotiation(kDo, option);
        case kWont:
            // Mirrors DONT for the server's side: once both flags are cleared, a second WONT gets
            // no answer.
            if (!remote_[option] && !askedRemote_[option]) return {};
            remote_[option] = false;
            askedRemote_[option] = false;
            return Negotiation(kDont, option);
        default:
            return {};
    }
}

}  // namespace telnet
