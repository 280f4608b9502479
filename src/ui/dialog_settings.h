#pragma once

#include <array>
#include <cstdint>
#include <string>

// The values the two settings dialogs return, and what the port dialog
// reaches of the port while it is shown. The dialogs never change the
// exchange's settings texts themselves: the main window applies the values.

// The exchange's settings text for each item of the port dialog's parity
// list ("нет", "нечет", "чет") and stop bits list ("1", "2").
inline constexpr std::array<const char*, 3> kParityTexts = {"N", "O", "E"};
inline constexpr std::array<const char*, 2> kStopBitsTexts = {"1", "2"};

// The port dialog's choices as the port command reads them after OK. An
// index outside its list (nothing selected) leaves that setting as it was.
struct PortSettings {
    std::string speed;  // the text of the speed list, e.g. "19200"
    int parityIndex = -1;
    int stopBitsIndex = -1;
    std::string portName;  // empty when no port is listed

    bool operator==(const PortSettings&) const = default;
};

// The exchange dialog's values, each as it is handed over after OK.
struct ExchangeSettings {
    std::int32_t repeats1 = 0;
    std::int32_t repeats2 = 0;
    std::int32_t txDelayMs = 0;
    std::int32_t rxDelayMs = 0;

    bool operator==(const ExchangeSettings&) const = default;
};

// What the port dialog does to the port and the exchange: it closes the
// port while it is shown, reopens it when cancelled, and hands the exchange
// dialog's values over at once. The main window gives it one.
class PortDialogLink {
  public:
    virtual ~PortDialogLink() = default;
    virtual bool PortOpen() const = 0;
    // Closes the port; a failure of the closing is ignored.
    virtual void ClosePort() = 0;
    // Opens the port with the settings texts it was last opened with. A
    // failure is reported where it happens; the caller does not look.
    virtual void ReopenPort() = 0;
    virtual void TakeExchangeSettings(const ExchangeSettings& settings) = 0;
};
