#include "exchange/reply_reader.h"

#include <algorithm>

#include "exchange/protocol.h"

namespace {

// The reply's length as the head announces it, by the request's function.
std::int32_t AnnouncedLength(const ReplyRules& rules, const std::uint8_t* head) {
    switch (rules.function) {
        case function_code::kEcho:
        case function_code::kReadDiscrete:
            return rules.requestLength;
        case function_code::kFixedEight:
            return 8;
        default:
            return head[2] + 5;
    }
}

// What the head alone tells: a class, or nothing when the rest is to be read.
std::optional<ReplyClass> ClassifyHead(const ReplyRules& rules, const std::uint8_t* head) {
    // Another device's reply, exception or not, says nothing about ours.
    if (rules.address && head[0] != *rules.address) return ReplyClass::ForeignAddress;
    const bool exception = head[1] == (rules.function | function_code::kExceptionBit);
    if (exception && head[2] != 0) return ReplyClass::Exception;
    if (rules.expected) {
        if (head[1] != rules.expected->function) return ReplyClass::ForeignFunction;
        if (head[2] != rules.expected->count) return ReplyClass::UnexpectedCount;
    }
    // An exception code of 0 is read as a normal reply.
    if (head[1] != rules.function && !exception) return ReplyClass::ForeignFunction;
    return std::nullopt;
}

}  // namespace

ExpectedReply ExpectNormalReply(std::int32_t deviceIndex, std::uint8_t function,
                                std::uint8_t count) {
    return {static_cast<std::uint8_t>(static_cast<std::uint32_t>(deviceIndex) + 1u), function,
            count};
}

ReplyReading ReadAndClassifyReply(const ReadBytes& read, const ReplyRules& rules,
                                  std::span<std::uint8_t> reply) {
    std::uint8_t head[kReplyHeadLength] = {};
    const std::int32_t headCount = read(head, kReplyHeadLength);
    std::copy_n(head, std::min<std::size_t>(kReplyHeadLength, reply.size()), reply.begin());
    if (headCount == 0) return {ReplyClass::Silence};
    if (headCount < kReplyHeadLength) return {ReplyClass::ShortHead};

    ReplyReading reading{ReplyClass::Whole, AnnouncedLength(rules, head)};
    if (const auto kind = ClassifyHead(rules, head)) {
        reading.kind = *kind;
        if (*kind == ReplyClass::Exception) {
            reading.length = 5;
            reading.exceptionCode = head[2];
        }
        return reading;
    }
    // Longer than the caller can take: refused whole, as a reply that
    // cannot be received.
    if (static_cast<std::size_t>(reading.length) > reply.size()) {
        reading.kind = ReplyClass::TooLong;
        return reading;
    }

    const std::int32_t rest = reading.length - kReplyHeadLength;
    const std::int32_t restCount = read(reply.data() + kReplyHeadLength, rest);
    if (restCount < rest) {
        reading.kind = ReplyClass::ShortRest;
        reading.restReceived = restCount;
    } else if (!CrcMatches(reading.length, reply.data())) {
        reading.kind = ReplyClass::BadCrc;
    }
    return reading;
}
