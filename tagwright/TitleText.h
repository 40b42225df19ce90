#pragma once
// The title entry's text: conversion between the UTF-8 of the command line and the
// UTF-16 big-endian text the PSP stores, repair of a title whose UTF-8 bytes were
// stored one byte per UTF-16 unit, and replacement of the title.
#include "tagwright/PspAtoms.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagwright {

// UTF-8 to UTF-16 big-endian, byte by byte. Characters above U+FFFF become U+0020;
// stray continuation bytes and bytes that cannot start a sequence are skipped; a
// sequence cut off by the end writes nothing. Returns the bytes written to `out`.
std::size_t utf8ucs(std::vector<std::uint8_t> &out, const std::uint8_t *text, std::size_t count);

// UTF-16 big-endian to UTF-8, unit by unit (each surrogate on its own, as three bytes);
// a last odd byte is ignored. Returns the bytes written to `out`.
std::size_t ucs2utf8(std::vector<std::uint8_t> &out, const std::uint8_t *text, std::size_t count);

// Takes the low byte of every unit of `text` as UTF-8 and converts that to UTF-16.
std::vector<std::uint8_t> fix_bad_utf8(const std::vector<std::uint8_t> &text);

// The title as UTF-8, up to its first NUL; none without an entry of type 1.
std::optional<std::string> get_title(const mp4_info &info);

// Whether a title's entry (header, UTF-16 text and the closing U+0000) fits the 16-bit
// entry length.
bool title_entry_fits(std::string_view title);

// Replaces the title text with `title` (UTF-8) and moves every enclosing size by the
// change: 1 replaced, 0 no entry of type 1, -1 refused because the entry or a size
// field would overflow (nothing changed then).
int set_title(mp4_info &info, std::string_view title);

// Repairs a title whose units all have a zero high byte and at least one low byte of
// 0x80 or more: 1 repaired, 0 nothing to repair (nothing changed).
int fix_bad_title(mp4_info &info);

} // namespace tagwright
