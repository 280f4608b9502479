// The telnet and COM port option codec of the RFC 2217 line: the escaping
// of 0xFF, the commands it builds, the decoder split at every byte, and
// the answers to the server's negotiation.

#include "serial/rfc2217_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;

struct EscapeCase {
    const char* name;
    Bytes data;
    // The bytes as they travel on the line, with each 0xFF of the data doubled; the test uses them
    // both as the encoder's expected output and as the decoder's input.
    Bytes escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

// The eight 0xFF bytes of EmptySlot are the worst case for length: each is doubled, so 8 bytes
// become 16.
const EscapeCase kEscapeCases[] = {
    {"Empty", {}, {}},
    {"NoIac", {0x01, 0x43, 0x00, 0x01}, {0x01, 0x43, 0x00, 0x01}},
    {"OneIac", {0x01, 0xFF, 0x02}, {0x01, 0xFF, 0xFF, 0x02}},
    {"EmptySlot", Bytes(8, 0xFF), Bytes(16, 0xFF)},
    {"IacAtEnds", {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00, 0xFF, 0xFF}},
    // Other telnet command bytes are plain data once not after IAC.
    {"CommandBytesAlone", {0xFA, 0xF0, 0xFB, 0xFD}, {0xFA, 0xF0, 0xFB, 0xFD}},
    {"CarriageReturn", {0x0D, 0x00, 0x0D, 0x0A}, {0x0D, 0x00, 0x0D, 0x0A}},
};

class TelnetEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TelnetEscapeTest, DoublesIacAndTheDecoderUndoesIt) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(EscapeData(c.data), c.escaped);
    // Fed whole and byte by byte, the decoder gives back the data.
    for (const bool byByte : {false, true}) {
        // A new decoder for each pass, since it carries state from one Feed to the next and the
        // first pass must not affect the second.
        Decoder decoder;
        Bytes data;
        std::vector<Event> events;
        if (byByte) {
            // Each call gets a span of one byte, so the two halves of a doubled 0xFF arrive in
            // separate calls and the decoder has to remember the first until the second comes.
            for (const std::uint8_t b : c.escaped) decoder.Feed({&b, 1}, data, events);
        } else {
            decoder.Feed(c.escaped, data, events);
        }
        EXPECT_EQ(data, c.data) << (byByte ? "byte by byte" : "whole");
        // A doubled 0xFF is data alone and must not show up as a command as well.
        EXPECT_TRUE(events.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Escaping, TelnetEscapeTest, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetCommandTest, BuildsComPortCommands) {
    // The rate goes out as four bytes, highest first: 9600 is 0x2580, hence 00 00 25 80. Around it
    // stand FF FA, option 44 and command 1 in front, and FF F0 behind.
    EXPECT_EQ(ComPortCommand(ComCommand::SetBaudRate, BaudRateValue(9600)),
              (Bytes{0xFF, 0xFA, 44, 1, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0}));
    EXPECT_EQ(ComPortCommand(ComCommand::SetParity, Bytes{kParityEven}),
              (Bytes{0xFF, 0xFA, 44, 3, 3, 0xFF, 0xF0}));
    EXPECT_EQ(ComPortCommand(ComCommand::PurgeData, Bytes{kPurgeBoth}),
              (Bytes{0xFF, 0xFA, 44, 12, 3, 0xFF, 0xF0}));
    // A value byte 0xFF is escaped inside the sub-negotiation too.
    EXPECT_EQ(ComPortCommand(ComCommand::SetBaudRate, BaudRateValue(0xFF)),
              (Bytes{0xFF, 0xFA, 44, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF0}));
    // A plain negotiation is three bytes long and has no closing FF F0.
    EXPECT_EQ(Negotiation(kWill, kComPortOption), (Bytes{0xFF, 0xFB, 44}));
}

struct DecodeCase {
    const char* name;
    Bytes stream;
    Bytes data;
    // Expected in the order of arrival; data bytes are kept apart, so their position relative to
    // the events is not checked.
    std::vector<Event> events;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

// Events are compared whole, so the payload a negotiation does not use must be empty.
Event Neg(std::uint8_t verb, std::uint8_t option) {
    return {Event::Kind::Negotiation, verb, option, {}};
}
// The verb is 0 because a sub-negotiation has none. The payload starts with the command byte and
// is already unescaped, without the closing FF F0.
Event Sub(std::uint8_t option, Bytes payload) {
    return {Event::Kind::SubNegotiation, 0, option, std::move(payload)};
}

// Inside a sub-negotiation 0xFF needs a second look. In EscapedIacInsideSub, FF FF yields one
// value byte FF and the following FF F0 ends the block. In BrokenSubDropped, FF 41 is neither, so
// the block is discarded together with 41, and 09 is data again.
const DecodeCase kDecodeCases[] = {
    {"NegotiationBetweenData", {0x01, 0xFF, 0xFD, 44, 0x02}, {0x01, 0x02}, {Neg(kDo, 44)}},
    {"BaudAnswer",
     {0xFF, 0xFA, 44, 101, 0, 0, 0x25, 0x80, 0xFF, 0xF0, 0x07},
     {0x07},
     {Sub(44, {101, 0, 0, 0x25, 0x80})}},
    {"EscapedIacInsideSub",
     {0xFF, 0xFA, 44, 101, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xF0},
     {},
     {Sub(44, {101, 0, 0, 0, 0xFF})}},
    {"LineStateNotice", {0xFF, 0xFA, 44, 106, 0x60, 0xFF, 0xF0}, {}, {Sub(44, {106, 0x60})}},
    {"NopDropped", {0x05, 0xFF, 0xF1, 0x06}, {0x05, 0x06}, {}},
    {"BrokenSubDropped", {0xFF, 0xFA, 44, 101, 0xFF, 0x41, 0x09}, {0x09}, {}},
    {"SeveralNegotiations",
     {0xFF, 0xFB, 1, 0xFF, 0xFB, 3, 0xFF, 0xFD, 0},
     {},
     {Neg(kWill, 1), Neg(kWill, 3), Neg(kDo, 0)}},
};

class TelnetDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, SplitsDataFromCommandsAtAnyCut) {
    const DecodeCase& c = GetParam();
    // The cut runs up to and including the size, so the first and last rounds feed one empty part
    // and the whole stream in the other. A stream of 4 bytes is tried with 5 cuts.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        Decoder decoder;
        Bytes data;
        std::vector<Event> events;
        decoder.Feed(std::span(c.stream).first(cut), data, events);
        // The same decoder and the same output vectors are used, because Feed appends: the two
        // calls together must give what one call would.
        decoder.Feed(std::span(c.stream).subspan(cut), data, events);
        EXPECT_EQ(data, c.data) << "cut at " << cut;
        EXPECT_EQ(events, c.events) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Decoding, TelnetDecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetReplyTest, ReadsTheAcknowledgedValues) {
    // An answer carries the command number plus 100, so SetBaudRate, 1, is answered as 101. The
    // value is read highest byte first: 00 01 C2 00 is 65536 + 49664 = 115200.
    EXPECT_EQ(ComReplyValue(Sub(44, {101, 0, 1, 0xC2, 0x00}), ComCommand::SetBaudRate), 115200u);
    EXPECT_EQ(ComReplyValue(Sub(44, {103, 3}), ComCommand::SetParity), 3u);
    EXPECT_EQ(ComReplyValue(Sub(44, {104, 2}), ComCommand::SetStopSize), 2u);
    // Another command's answer, a short one, another option: no answer.
    EXPECT_FALSE(ComReplyValue(Sub(44, {103, 3}), ComCommand::SetStopSize));
    // A baud rate needs four value bytes and only two are given, so no value is returned instead
    // of a partial one.
    EXPECT_FALSE(ComReplyValue(Sub(44, {101, 0, 1}), ComCommand::SetBaudRate));
    EXPECT_FALSE(ComReplyValue(Sub(24, {103, 3}), ComCommand::SetParity));
    // The option matches, but a negotiation is not a sub-negotiation and carries no value.
    EXPECT_FALSE(ComReplyValue(Neg(kDo, 44), ComCommand::SetParity));
}

struct AnswerCase {
    const char* name;
    std::uint8_t verb;
    std::uint8_t option;
    // Empty means that nothing is sent back.
    Bytes answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// After the client asked WILL COM-PORT, WILL BINARY and DO BINARY.
const AnswerCase kAnswerCases[] = {
    {"AgreesToOurComPort", kDo, kComPortOption, {}},
    {"AgreesToOurBinary", kDo, kBinary, {}},
    {"OffersBinary", kWill, kBinary, {}},
    {"OffersGoAheadSuppressed", kWill, kSuppressGoAhead, {0xFF, kDo, kSuppressGoAhead}},
    {"AsksGoAheadSuppressed", kDo, kSuppressGoAhead, {0xFF, kWill, kSuppressGoAhead}},
    {"OffersEcho", kWill, 1, {0xFF, kDont, 1}},
    {"AsksTerminalType", kDo, 24, {0xFF, kWont, 24}},
    {"RefusesComPort", kDont, kComPortOption, {0xFF, kWont, kComPortOption}},
    {"WontWhatWasNeverOn", kWont, 1, {}},
};

class TelnetAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TelnetAnswerTest, AnswersOnceAndRefusesWhatItDoesNotUse) {
    const AnswerCase& c = GetParam();
    OptionStates states;
    // The client's own requests are recorded before the server speaks. The server's DO or WILL for
    // them is then an agreement, and the rows expect no reply to it.
    states.Asked(kWill, kComPortOption);
    states.Asked(kWill, kBinary);
    states.Asked(kDo, kBinary);
    // Answer also changes the stored states, which is why each row starts from a new object. A
    // DONT for an option the client asked for is still confirmed with WONT.
    EXPECT_EQ(states.Answer(c.verb, c.option), c.answer);
    // Said again, an option already agreed is not answered again.
    if (c.verb == kWill || c.verb == kDo) {
        const Bytes again = states.Answer(c.verb, c.option);
        // Byte 1 of an answer is its verb; the empty case is tested first, so the index is never
        // used on an empty vector. Rows answered with WONT or DONT are left out, so a repeated
        // refusal is not checked.
        if (c.answer.empty() || c.answer[1] == kWill || c.answer[1] == kDo) {
            EXPECT_TRUE(again.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, TelnetAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetAnswerTest, TellsWhetherTheComPortOptionWasTaken) {
    OptionStates states;
    // Three outcomes are told apart: no value while the server has not spoken, true after its DO,
    // false after its DONT.
    EXPECT_FALSE(states.ComPortAccepted().has_value());
    states.Answer(kDo, kComPortOption);
    EXPECT_EQ(states.ComPortAccepted(), true);
    // A separate object, so that the DO given above has no part in the refused case.
    OptionStates refused;
    refused.Answer(kDont, kComPortOption);
    EXPECT_EQ(refused.ComPortAccepted(), false);
}

}  // namespace
