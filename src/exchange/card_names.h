// The names imported cards get: the card rules of the Name dialog, and no two cards alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tessary::exchange {

// What the card's name field holds, in characters (code points).
inline constexpr std::size_t kNameCharacters = 50;
// The name of a card whose contact had none at all.
inline constexpr const char *kNoName = "(no name)";

// A set of names kept as bytes: open addressing over one array of small entries (a part of the
// hash and a number), the names' bytes one after another in large pieces. A hundred thousand
// names cost about one cache miss each instead of a node and a string apiece.
class NameSet
{
public:
    // False when the set has the name already.
    bool insert(std::string_view name);
    void reserve(std::size_t count);

private:
    struct Entry
    {
        std::uint32_t tag = 0;     // the hash's upper half
        std::uint32_t number = 0;  // 1 + the name's index; 0: an empty entry
    };

    void grow(std::size_t entries);
    std::string_view keep(std::string_view name);

    std::vector<Entry> m_entries;  // a power of two of them, at most half used
    std::vector<std::string_view> m_names;
    std::vector<std::size_t> m_hashes;  // of m_names
    std::vector<std::unique_ptr<char[]>> m_pieces;
    char *m_free = nullptr;
    std::size_t m_left = 0;
};

class CardNamer
{
public:
    // A name that a card already has; later names must differ from it.
    void reserve(std::string_view name);

    // The name a new card gets, reserved for it: blanks and control characters around `wanted`
    // dropped and those inside made blanks; a name longer than the field keeps its start
    // (`shortened` is then set); a name that is taken gets " (2)", " (3)", ... within the
    // field. Names are told apart as the Name dialog does: case matters, canonically
    // equivalent texts are alike.
    std::string assign(std::string_view wanted, bool &shortened);

    // Room for `count` more names without growing the set on the way.
    void expect(std::size_t count) { m_taken.reserve(count); }

private:
    NameSet m_taken;  // in normalization form C
    // The number each base name was last given, so that the thousandth "Smith" does not try
    // " (2)" to " (999)" again.
    std::unordered_map<std::string, int> m_lastNumber;
};

// The first `count` characters of UTF-8 text.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// Blanks and control characters around the text dropped, those inside made blanks.
std::string CleanName(std::string_view text);

}  // namespace tessary::exchange
