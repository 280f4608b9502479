#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/messages.h"

// How a request ended, as a type. The plain result code that Request
// returns cannot tell the exchange's own codes from a device's exception
// code, which shares 1 to 255 with them (1 is also an unknown function, 128
// to 131 are also codes a device may send); the outcome can.
enum class ExchangeOutcome {
    // 0: the reply came whole with its CRC right; a request without reply was written.
    Ok,
    // 1: a function outside AllowedFunctions, or data too long for the frame; nothing was sent.
    UnknownFunction,
    // 1 to 255: the device's exception reply; its code is passed on.
    DeviceException,
    // 128: a reply to something else, or one too long for the caller's buffer.
    BadReply,
    Incomplete,     // 129: the reply stopped short
    NoReply,        // 130: no reply
    BadCrc,         // 131: the reply's CRC did not match
    PortNotOpened,  // 132: the port did not open with the settings (the port command's)
    PortClosed,     // 256: the port is not open
};

// An outcome with the device's exception code where it has one.
class ExchangeResult {
  public:
    constexpr ExchangeResult() = default;
    // Any outcome but DeviceException, which FromDevice makes with its code.
    constexpr explicit ExchangeResult(ExchangeOutcome outcome) : outcome_(outcome) {}
    static constexpr ExchangeResult FromDevice(std::uint8_t exceptionCode) {
        ExchangeResult result(ExchangeOutcome::DeviceException);
        result.exceptionCode_ = exceptionCode;
        return result;
    }

    constexpr ExchangeOutcome Outcome() const { return outcome_; }
    constexpr bool Ok() const { return outcome_ == ExchangeOutcome::Ok; }
    // The plain result code, as Request returns it and ShowExchangeError
    // takes it (exchange_codes::kTable).
    constexpr std::int32_t Code() const;

    constexpr bool operator==(const ExchangeResult&) const = default;

  private:
    ExchangeOutcome outcome_ = ExchangeOutcome::Ok;
    std::uint8_t exceptionCode_ = 0;
};

// The table of codes: every code that has an outcome or words of its own,
// once, with what the user is shown for it.
namespace exchange_codes {

// How a code is put to the user.
enum class Form {
    None,           // no box: success
    Device,         // "устройство N PORT" and the words
    DeviceAndCode,  // the same, then the code in upper-case hexadecimal, at least two digits
    Plain,          // the words alone
};

// The plain code, the outcome that gives it (DeviceException for a
// device's code with words of its own) and its message.
struct Row {
    std::int32_t code;
    ExchangeOutcome outcome;
    Form form;
    const char* words;
    const char* caption;
    MessageIcon icon;
};

inline constexpr const char* kWarning = "Предупреждение";
inline constexpr const char* kError = "Ошибка";

inline constexpr Row kTable[] = {
    {0, ExchangeOutcome::Ok, Form::None, "", "", MessageIcon::Warning},
    {1, ExchangeOutcome::UnknownFunction, Form::DeviceAndCode, " ошибка обмена ", kWarning,
     MessageIcon::Warning},
    // A device's exception code: its database is being written.
    {6, ExchangeOutcome::DeviceException, Form::Device, " Идет запись базы данных. Ждите.",
     kWarning, MessageIcon::Warning},
    {128, ExchangeOutcome::BadReply, Form::Device, " ошибка приема данных ", kWarning,
     MessageIcon::Warning},
    {129, ExchangeOutcome::Incomplete, Form::Device, " тайм-аут приема данных", kWarning,
     MessageIcon::Warning},
    {130, ExchangeOutcome::NoReply, Form::Device, " не отвечает на запрос", kWarning,
     MessageIcon::Warning},
    {131, ExchangeOutcome::BadCrc, Form::Device, " ошибка контрольной суммы", kWarning,
     MessageIcon::Warning},
    {132, ExchangeOutcome::PortNotOpened, Form::Plain, " невозможно открыть последовательный порт ",
     kWarning, MessageIcon::Warning},
    // Never produced here; they have words because a device may send them
    // as its exception code.
    {133, ExchangeOutcome::DeviceException, Form::Plain, "вероятно, порт не настроен", kError,
     MessageIcon::Error},
    {134, ExchangeOutcome::DeviceException, Form::Plain,
     "сбой настройки порта при выключении прибора", kError, MessageIcon::Error},
    {135, ExchangeOutcome::DeviceException, Form::Plain, "ошибка настройки порта", kError,
     MessageIcon::Error},
    {256, ExchangeOutcome::PortClosed, Form::Plain, "Не выбран COM-порт.", kError,
     MessageIcon::Error},
};

// Any other code: a device's exception code without words of its own.
inline constexpr Row kOther = {-1,
                               ExchangeOutcome::DeviceException,
                               Form::DeviceAndCode,
                               " ошибка обмена ",
                               kWarning,
                               MessageIcon::Warning};

// The row of `code`; kOther for a code the table does not list.
constexpr const Row& RowOf(std::int32_t code) {
    for (const Row& row : kTable) {
        if (row.code == code) return row;
    }
    return kOther;
}

// The code of an outcome that has one code (all but DeviceException).
constexpr std::int32_t CodeOf(ExchangeOutcome outcome) {
    for (const Row& row : kTable) {
        if (row.outcome == outcome && outcome != ExchangeOutcome::DeviceException) return row.code;
    }
    return kOther.code;
}

}  // namespace exchange_codes

constexpr std::int32_t ExchangeResult::Code() const {
    return outcome_ == ExchangeOutcome::DeviceException ? exceptionCode_
                                                        : exchange_codes::CodeOf(outcome_);
}

// The plain codes by name, for the callers of Request and ShowExchangeError.
inline constexpr std::int32_t kResultOk = exchange_codes::CodeOf(ExchangeOutcome::Ok);
inline constexpr std::int32_t kResultUnknownFunction =
    exchange_codes::CodeOf(ExchangeOutcome::UnknownFunction);
inline constexpr std::int32_t kResultBadReply = exchange_codes::CodeOf(ExchangeOutcome::BadReply);
inline constexpr std::int32_t kResultIncomplete =
    exchange_codes::CodeOf(ExchangeOutcome::Incomplete);
inline constexpr std::int32_t kResultNoReply = exchange_codes::CodeOf(ExchangeOutcome::NoReply);
inline constexpr std::int32_t kResultCrc = exchange_codes::CodeOf(ExchangeOutcome::BadCrc);
inline constexpr std::int32_t kResultPortNotOpened =
    exchange_codes::CodeOf(ExchangeOutcome::PortNotOpened);
inline constexpr std::int32_t kResultPortClosed =
    exchange_codes::CodeOf(ExchangeOutcome::PortClosed);
// Device exception codes with words of their own.
inline constexpr std::int32_t kResultDeviceBusy = 6;
inline constexpr std::int32_t kResultPortNotConfigured = 133;
inline constexpr std::int32_t kResultPortSetupAtPowerOff = 134;
inline constexpr std::int32_t kResultPortSetupFailed = 135;

// What a result code tells the user.
struct ExchangeMessage {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Warning;
};
// The message of `code` for device `deviceIndex` (0 to 30) on the port
// `portName`; an empty text for 0.
ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, std::int32_t code,
                                     std::string_view portName);
ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, const ExchangeResult& result,
                                     std::string_view portName);
