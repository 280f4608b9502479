#pragma once

// Windows names files, ports and registry values in UTF-16; the program
// keeps every text in UTF-8. These convert between the two (Windows only).

#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& wide);
