#pragma once
// Tool support: the running tool's name and banner, percent-escape decoding of
// tool INI items, the container atom types, tool INI paths, time texts, file
// identity and the conversion between the Japanese encodings.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/TextEncoding.h"

namespace MVidmori {

// The name of the tool running on this thread (its file name without extension),
// set by InstAppFile. Per thread, because each tool run may have a worker thread
// of its own.
inline thread_local std::string APPName;
// The atom types whose bodies are lists of atoms, filled by InitContainerAtoms;
// per thread for the same reason as APPName.
inline thread_local std::vector<std::string> ContainItem;
// The backslash: the separator of atom paths in the tools' INI items and of
// folders in the package's command templates. Fixed from start-up.
inline const std::string gYen = "\\";

// The maker's web address, written as the third banner line.
inline constexpr const char *kMakerURL = "https://quorin.example/vidmori/";

// Sets APPName to the tool path's file name without extension and writes the
// three banner lines to the target window's log.
void InstAppFile(const std::string &toolPath, const std::string &version);
// The text with every "%" and the two bytes after it replaced by the byte those
// two read as a hexadecimal number (0 when they are none; fewer at the end).
std::string URLDecode(const std::string &text);
// Decodes up to count characters (an escape counts as one) from the front of
// text, returns them and leaves the rest in text.
std::string URLDecodeLen(std::string &text, std::int32_t count);
// Empties ContainItem and fills it with the 14 container atom types.
void InitContainerAtoms();
// The path of a tool's INI file: an empty ini gives the tool path with the
// extension of its file name replaced by (or, without one, followed by) "ini"; an ini beginning with "/" or
// the backslash, or with ":" as its second character, is returned unchanged; any other is put into the tool's
// folder.
std::string InstInitFile(const std::string &ini, const std::string &toolPath);
// Seconds of a text "h:m:s.frac" (12.5 gives 43200.5; empty gives 0).
double TimeStampToSecond(const std::string &text);
// A Japanese duration text: "1時間01分01秒", "2分00秒", "59秒".
std::string SecondToTimeStamp(double seconds, bool keepFraction);
// True when both items are given, both exist and are the same file (the same
// device and inode, links followed).
bool EqualFile(const OrlanLapper::Item &a, const OrlanLapper::Item &b);
// The text in the target encoding, converted from the encoding guessed for its
// bytes; unchanged when there is no guess, the guess is the target (or plain
// ASCII for an ASCII-compatible target), no converter exists or the bytes do
// not convert whole.
std::string TextConvertTo(const std::string &text, fw::TextEncoding target);
std::string ToUTF8(const std::string &text);
std::string ToSJIS(const std::string &text);
// The texts of one document in UTF-8, as ToUTF8 would give them, with the
// encoding guessed once for them all and one conversion for them all: texts
// that are plain ASCII or valid UTF-8 stay as they are, the rest are read in
// the encoding guessed from them together (their first 256 KB); a text that
// encoding cannot read whole is read on its own as ToUTF8 reads it.
std::vector<std::string> ToUTF8All(std::vector<std::string> texts);

} // namespace MVidmori
