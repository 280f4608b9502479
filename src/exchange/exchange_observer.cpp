// The steps of TComPortClass as its observer sees them. Each helper does
// nothing without an observer, so that an exchange nobody watches pays one
// test of a pointer per step.
#include "exchange/comportclass.h"

namespace {

ExchangeEvent Stamped(ExchangeEventKind kind, Clock& clock) {
    ExchangeEvent event;
    event.kind = kind;
    event.timeUs = clock.MonotonicUs();
    return event;
}

// A repeat or a result: a code, told with the device and port it concerns.
void NoteCode(ExchangeObserver& observer, Clock& clock, ExchangeEventKind kind,
              std::int32_t deviceIndex, std::int32_t code, std::string_view portName) {
    ExchangeEvent event = Stamped(kind, clock);
    event.code = code;
    event.deviceIndex = deviceIndex;
    event.portName = portName;
    observer.OnExchangeEvent(event);
}

}  // namespace

void NoteToObserver(ExchangeObserver* observer, std::string_view text) {
    if (observer != nullptr) observer->OnNote(text);
}

void BeginCommandOf(ExchangeObserver* observer, std::string_view title) {
    if (observer != nullptr) observer->BeginCommand(title);
}

void TComPortClass::NoteClear() {
    if (observer_ == nullptr) return;
    observer_->OnExchangeEvent(Stamped(ExchangeEventKind::Clear, clock_));
}

void TComPortClass::NotePause(std::int32_t milliseconds) {
    if (observer_ == nullptr) return;
    ExchangeEvent event = Stamped(ExchangeEventKind::Pause, clock_);
    event.milliseconds = milliseconds;
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NoteWrite(const std::uint8_t* frame, std::int32_t count) {
    if (observer_ == nullptr) return;
    ExchangeEvent event = Stamped(ExchangeEventKind::Write, clock_);
    event.bytes = {frame, static_cast<std::size_t>(count > 0 ? count : 0)};
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NoteRead(const std::uint8_t* buffer, std::int32_t asked,
                             std::int32_t received) {
    if (observer_ == nullptr) return;
    ExchangeEvent event = Stamped(ExchangeEventKind::Read, clock_);
    event.bytes = {buffer, static_cast<std::size_t>(received > 0 ? received : 0)};
    event.asked = asked;
    observer_->OnExchangeEvent(event);
}

void TComPortClass::NoteRepeat(std::int32_t deviceIndex, std::int32_t failure) {
    if (observer_ == nullptr) return;
    NoteCode(*observer_, clock_, ExchangeEventKind::Repeat, deviceIndex, failure, PortName);
}

std::int32_t TComPortClass::NoteResult(std::int32_t deviceIndex, std::int32_t code) {
    if (observer_ == nullptr) return code;
    NoteCode(*observer_, clock_, ExchangeEventKind::Result, deviceIndex, code, PortName);
    return code;
}

ExchangeResult TComPortClass::NoteResult(std::int32_t deviceIndex, const ExchangeResult& result) {
    NoteResult(deviceIndex, result.Code());
    return result;
}
