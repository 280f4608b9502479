#pragma once

// Modal results of the settings dialogs (the port dialog and the exchange
// dialog), as their callers test them.
inline constexpr int kModalOk = 1;
inline constexpr int kModalClosed = 2;
// OK pressed with even parity and two stop bits, a combination refused.
inline constexpr int kModalRefused = 6;
