// The locate rules' text equality, and a hash that agrees with it.
#include "store/collation.h"

#include "store/errors.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>
#include <vector>

namespace tessary::store {

namespace {

// Collators for the process locale, opened once: tertiary strength compares case-sensitively
// (canonical equivalents equal), secondary strength ignores case.
icu::Collator &LocaleCollator(bool caseInsensitive)
{
    struct Collators
    {
        std::unique_ptr<icu::Collator> exact, folded;
        bool failed = false;
    };

    static Collators collators = [] {
        Collators c;
        UErrorCode status = U_ZERO_ERROR;
        // The C locale means no particular language: ICU's POSIX tailoring orders bytes and
        // would make upper and lower case differ at the primary level, so use the root rules.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX" ||
            std::string_view(locale.getName()) == "c") {
            locale = icu::Locale::getRoot();
        }
        c.exact.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !c.exact) {
            c.failed = true;
            return c;
        }
        c.exact->setStrength(icu::Collator::TERTIARY);
        c.exact->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        c.folded.reset(c.exact->clone());
        if (!c.folded) {
            c.failed = true;
            return c;
        }
        c.folded->setStrength(icu::Collator::SECONDARY);
        c.failed = U_FAILURE(status);
        return c;
    }();
    if (collators.failed) {
        throw EMemTableInvalidLocale("Invalid locale.");
    }
    return caseInsensitive ? *collators.folded : *collators.exact;
}

}  // namespace

bool PrintableAscii(std::string_view text)
{
    // Eight bytes at a time: a locate runs this over every card's name. A byte is outside 0x20 to
    // 0x7E when its high bit is set, when adding 1 to its low seven bits sets it (0x7F), or when
    // adding 0x60 to them does not (below 0x20).
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = kOnes * 0x7F;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t low = x & kLow7;
        const std::uint64_t bad = (x | (low + kOnes) | ~(low + kOnes * 0x60)) & kHigh;
        if (bad != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

bool TextEqual(std::string_view value, std::string_view key, bool caseInsensitive)
{
    if (value == key) {
        return true;
    }
    // Distinct printable ASCII texts never collate equal at tertiary strength.
    if (!caseInsensitive && PrintableAscii(key) && PrintableAscii(value)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        LocaleCollator(caseInsensitive)
            .compareUTF8(icu::StringPiece(value.data(), static_cast<std::int32_t>(value.size())),
                         icu::StringPiece(key.data(), static_cast<std::int32_t>(key.size())),
                         status);
    if (U_FAILURE(status)) {
        throw EMemTableInvalidLocale("Invalid locale.");
    }
    return result == UCOL_EQUAL;
}

std::uint64_t SortKeyHash(std::string_view text)
{
    // Equal sort keys are exactly equal collation: ignorable characters, canonical equivalents
    // and the like all end in the same key.
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    const icu::Collator &collator = LocaleCollator(false);
    std::uint8_t small[128];
    std::vector<std::uint8_t> large;
    std::uint8_t *key = small;
    std::int32_t length = collator.getSortKey(unicode, key, sizeof small);
    if (length > static_cast<std::int32_t>(sizeof small)) {
        large.resize(static_cast<std::size_t>(length));
        key = large.data();
        length = collator.getSortKey(unicode, key, length);
    }
    if (length <= 0) {
        throw EMemTableInvalidLocale("Invalid locale.");
    }
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char *>(key), static_cast<std::size_t>(length)));
}

std::optional<std::string> AsciiTwin(std::string_view text)
{
    if (PrintableAscii(text)) {
        return std::string(text);
    }
    // Canonical decomposition, then without the characters the collation ignores altogether:
    // what is left of a text that equals a printable ASCII text is that text.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const icu::UnicodeString decomposed =
        nfd->normalize(icu::UnicodeString::fromUTF8(
                           icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))),
                       status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const icu::Collator &collator = LocaleCollator(false);
    const icu::UnicodeString empty;
    std::string twin;
    for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
        const UChar32 c = decomposed.char32At(i);
        if (c >= 0x20 && c <= 0x7E) {
            twin += static_cast<char>(c);
        } else if (collator.compare(icu::UnicodeString(c), empty, status) != UCOL_EQUAL ||
                   U_FAILURE(status)) {
            return std::nullopt;
        }
    }
    return TextEqual(twin, text, false) ? std::optional<std::string>(twin) : std::nullopt;
}

}  // namespace tessary::store
