#pragma once

// File names are kept as UTF-8 text throughout the program. A path made
// from narrow text takes the system's code page on Windows, which spoils
// every name with Cyrillic letters; these go through UTF-8 on every system.

#include <filesystem>
#include <string>

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
