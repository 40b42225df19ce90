#pragma once
// ASCII letter case, the one rule for names, types, keys and schemes the program
// compares without regard to case: only A-Z and a-z fold; every other byte (the
// bytes of UTF-8 sequences included) stands for itself, whatever the locale.
// Header only and constexpr, so compile-time tables use it too; the texts'
// routines over it (Lowercase, TextEquals, StartsWithText...) are in Text.h.
#include <cstddef>
#include <string_view>

namespace fw {

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

} // namespace fw
