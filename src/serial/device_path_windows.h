#pragma once

#include <string>

// The device name under which Windows opens a port: "COM12" as
// "\\.\COM12", which every port needs from COM10 on; a name already in that
// form stays as it is.
std::wstring DevicePath(const std::string& port);
