#pragma once

#include <stdexcept>
#include <string>

// Base of every exception that the program's own components raise. The
// application's exception box shows its message; code that guards a call of
// a component catches this type and nothing broader.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
