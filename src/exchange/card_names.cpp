/*
 * Gives imported cards names that keep the card rules and differ from every name reserved so far.
 * CleanName trims blanks and blanks out control characters, FirstCharacters cuts to the field's
 * length in code points, and CardNamer::assign tries the name, then numbered variants. Each
 * candidate is inserted, in normalization form C, into a NameSet. NameSet is an open-addressing
 * hash set whose entries hold a hash tag and a 1-based index into names whose bytes sit in 64 KiB
 * pieces; grow rebuilds the entries from the saved hashes.
 */
#include "exchange/card_names.h"

#include "file/text_codec.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace tessary::exchange {

namespace {

// The text in normalization form C: the text itself when it is in that form already (ASCII
// always is), else a normal form made in `storage`.
std::string_view Nfc(std::string_view text, std::string &storage)
{
    if (file::IsAscii(text)) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    // When ICU cannot give the instance, or fails below, names are compared as their bytes stand.
    if (U_FAILURE(status)) {
        return text;
    }
    // Most names are in that form already; the check is far cheaper than a conversion.
    if (nfc->isNormalizedUTF8(icu::StringPiece(text.data(), int(text.size())), status) &&
        U_SUCCESS(status)) {
        return text;
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString normal = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int(text.size()))), status);
    if (U_FAILURE(status)) {
        return text;
    }
    // toUTF8String appends, so a name left in storage by an earlier call must go first.
    storage.clear();
    normal.toUTF8String(storage);
    return storage;
}

}  // namespace

std::string_view FirstCharacters(std::string_view text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte not of the form 10xxxxxx starts a character; when the character after the first
        // `count` starts at byte i, the bytes before i are the answer. Example: "héllo" with count
        // 2 gives 'h' at 0, 'é' at 1 (its second byte skipped), and at 'l' (byte 3) the count
        // reaches 2, so "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string CleanName(std::string_view text)
{
    // Bytes of 32 and below are the blank and the controls; UTF-8 bytes of other characters are
    // all 0x80 and up, so they are never cut.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) {
        text.remove_suffix(1);
    }
    std::string name(text);
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            c = ' ';
        }
    }
    return name;
}

bool NameSet::insert(std::string_view name)
{
    // Grows before probing so the entries stay at most half used and the probe below always
    // reaches an empty entry; the first growth makes 64.
    if ((m_names.size() + 1) * 2 > m_entries.size()) {
        grow(std::max<std::size_t>(m_entries.size() * 2, 64));
    }
    const std::size_t hash = std::hash<std::string_view>{}(name);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    const std::size_t mask = m_entries.size() - 1;
    // The entry count is a power of two, so the mask wraps the probe; there are no deletions, so
    // the first empty entry ends the search.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Entry &e = m_entries[i];
        if (e.number == 0) {
            m_names.push_back(keep(name));
            m_hashes.push_back(hash);
            e = Entry{tag, static_cast<std::uint32_t>(m_names.size())};
            return true;
        }
        // The tag is compared first so most differing names cost no string comparison.
        if (e.tag == tag && m_names[e.number - 1] == name) {
            return false;
        }
    }
}

void NameSet::reserve(std::size_t count)
{
    // Starts at 64 or the present size and doubles, which keeps a power of two with room for
    // `count` more at half load.
    std::size_t entries = std::max<std::size_t>(m_entries.size(), 64);
    while (entries < (m_names.size() + count) * 2) {
        entries *= 2;
    }
    if (entries > m_entries.size()) {
        grow(entries);
    }
    m_names.reserve(m_names.size() + count);
    m_hashes.reserve(m_hashes.size() + count);
}

void NameSet::grow(std::size_t entries)
{
    m_entries.assign(entries, Entry{});
    const std::size_t mask = entries - 1;
    // Each name is placed again from its saved hash, so no bytes are hashed twice.
    for (std::size_t n = 0; n < m_hashes.size(); ++n) {
        std::size_t i = m_hashes[n] & mask;
        while (m_entries[i].number != 0) {
            i = (i + 1) & mask;
        }
        m_entries[i] = Entry{static_cast<std::uint32_t>(static_cast<std::uint64_t>(m_hashes[n]) >> 32),
                             static_cast<std::uint32_t>(n + 1)};
    }
}

std::string_view NameSet::keep(std::string_view name)
{
    constexpr std::size_t kPiece = 64 * 1024;
    // A name that does not fit what is left opens a new piece and abandons the rest of the old
    // one; pieces never move, so the views in m_names stay valid. A name over 64 KiB gets a piece
    // its own size.
    if (name.size() > m_left) {
        const std::size_t size = std::max(kPiece, name.size());
        m_pieces.push_back(std::make_unique<char[]>(size));
        m_free = m_pieces.back().get();
        m_left = size;
    }
    char *at = m_free;
    std::copy(name.begin(), name.end(), at);
    m_free += name.size();
    m_left -= name.size();
    return std::string_view(at, name.size());
}

void CardNamer::reserve(std::string_view name)
{
    std::string storage;
    m_taken.insert(Nfc(name, storage));
}

std::string CardNamer::assign(std::string_view wanted, bool &shortened)
{
    std::string name = CleanName(wanted);
    if (name.empty()) {
        name = kNoName;
    }
    const std::string_view fits = FirstCharacters(name, kNameCharacters);
    shortened = fits.size() < name.size();
    // Cleaned again because the cut can leave a blank at the end.
    if (shortened) {
        name = CleanName(fits);
    }
    // One look-up for a name that is free, which most are.
    std::string storage;
    if (m_taken.insert(Nfc(name, storage))) {
        return name;
    }
    // Keyed by the name before normalization. The first clash tries " (2)"; if " (3)" is the first
    // free one, the next clash on this name starts at " (4)".
    int &last = m_lastNumber[name];
    for (int n = std::max(last, 1) + 1;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        // The suffix is ASCII, so its bytes are its characters: " (12)" leaves 45 characters of
        // the base, cleaned again after the cut.
        std::string candidate =
            CleanName(FirstCharacters(name, kNameCharacters - suffix.size())) + suffix;
        if (m_taken.insert(Nfc(candidate, storage))) {
            last = n;
            return candidate;
        }
    }
}

}  // namespace tessary::exchange
