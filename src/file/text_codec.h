// Text conversions at the file boundary. The table holds UTF-8; older files hold Windows-1252
// bytes, and UTF-16 may appear in wide-text values.
#pragma once

#include <string>
#include <string_view>

namespace tessary::file {

// True when every byte is below 0x80.
bool IsAscii(std::string_view text);
// True when the bytes are UTF-8 as they stand: no ill-formed sequence in them.
bool IsWellFormedUtf8(std::string_view text);
// Windows-1252 bytes as UTF-8. The five bytes that code page leaves undefined become U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes);
// The same; plain ASCII comes back as the very string given, without a copy.
std::string Windows1252ToUtf8(std::string &&bytes);
// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);
// The same; well-formed text comes back as the very string given, without a copy.
std::string SanitizeUtf8(std::string &&bytes);
// UTF-16 (little-endian code units as bytes) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace tessary::file
