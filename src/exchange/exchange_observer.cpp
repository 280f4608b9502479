// The steps of TComPortClass as its observer sees them. Each helper does
// nothing without an observer, so that an exchange nobody watches pays one
// test of a pointer per step.
#include "exchange/comportclass.h"

void TComPortClass::NoteClear() {
    if (observer_ == nullptr) return;
    ExchangeEvent event;
    event.kind = ExchangeEventKind::Clear;
    event.timeUs = clock_.MonotonicUs();
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NotePause(std::int32_t milliseconds) {
    if (observer_ == nullptr) return;
    ExchangeEvent event;
    event.kind = ExchangeEventKind::Pause;
    event.timeUs = clock_.MonotonicUs();
    event.milliseconds = milliseconds;
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NoteWrite(const std::uint8_t* frame, std::int32_t count) {
    if (observer_ == nullptr) return;
    ExchangeEvent event;
    event.kind = ExchangeEventKind::Write;
    event.timeUs = clock_.MonotonicUs();
    event.bytes = {frame, static_cast<std::size_t>(count > 0 ? count : 0)};
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NoteRead(const std::uint8_t* buffer, std::int32_t asked,
                             std::int32_t received) {
    if (observer_ == nullptr) return;
    ExchangeEvent event;
    event.kind = ExchangeEventKind::Read;
    event.timeUs = clock_.MonotonicUs();
    event.bytes = {buffer, static_cast<std::size_t>(received > 0 ? received : 0)};
    event.asked = asked;
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NoteRepeat(std::int32_t deviceIndex, std::int32_t failure) {
    if (observer_ == nullptr) return;
    ExchangeEvent event;
    event.kind = ExchangeEventKind::Repeat;
    event.timeUs = clock_.MonotonicUs();
    event.code = failure;
    event.deviceIndex = deviceIndex;
    event.portName = PortName;
    observer_->OnExchangeEvent(event);
}

std::int32_t TComPortClass::NoteResult(std::int32_t deviceIndex, std::int32_t code) {
    if (observer_ == nullptr) return code;
    ExchangeEvent event;
    event.kind = ExchangeEventKind::Result;
    event.timeUs = clock_.MonotonicUs();
    event.code = code;
    event.deviceIndex = deviceIndex;
    event.portName = PortName;
    observer_->OnExchangeEvent(event);
    return code;
}
