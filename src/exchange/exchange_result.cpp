#include "exchange/exchange_result.h"

#include <cstdio>

ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, std::int32_t code,
                                     std::string_view portName) {
    using exchange_codes::Form;
    const exchange_codes::Row& row = exchange_codes::RowOf(code);
    std::string text;
    switch (row.form) {
        case Form::None:
            return {};
        case Form::Plain:
            return {row.words, row.caption, row.icon};
        case Form::Device:
        case Form::DeviceAndCode:
            text = "устройство " + std::to_string(static_cast<std::int64_t>(deviceIndex) + 1) +
                   " " + std::string(portName) + row.words;
            break;
    }
    if (row.form == Form::DeviceAndCode) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code));
        text += hex;
    }
    return {text, row.caption, row.icon};
}

ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, const ExchangeResult& result,
                                     std::string_view portName) {
    return ExchangeErrorMessage(deviceIndex, result.Code(), portName);
}
