// Text equality by the locate rules: the process locale's collation at tertiary strength (case
// counts, canonical equivalents are equal) or at secondary strength (case ignored).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::store {

// True when every byte is a printable ASCII character (0x20 to 0x7E).
bool PrintableAscii(std::string_view text);

// True when the two texts collate equal. Throws EMemTableInvalidLocale when the locale's
// collation cannot be opened.
bool TextEqual(std::string_view value, std::string_view key, bool caseInsensitive);

// A hash that two texts collating equal at tertiary strength share (of the text's sort key).
std::uint64_t SortKeyHash(std::string_view text);

// The printable ASCII text that collates equal to `text` at tertiary strength (`text` itself when
// it is one), or nothing when this cannot tell one: two distinct printable ASCII texts never
// collate equal, so there is at most one.
std::optional<std::string> AsciiTwin(std::string_view text);

}  // namespace tessary::store
