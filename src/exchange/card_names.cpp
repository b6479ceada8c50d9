#include "exchange/card_names.h"

#include "file/text_codec.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace tessary::exchange {

namespace {

std::string Nfc(std::string_view text)
{
    if (file::IsAscii(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // Most names are in that form already; the check is far cheaper than a conversion.
    if (nfc->isNormalizedUTF8(icu::StringPiece(text.data(), int(text.size())), status) &&
        U_SUCCESS(status)) {
        return std::string(text);
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString normal = nfc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int(text.size()))), status);
    std::string out;
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    normal.toUTF8String(out);
    return out;
}

}  // namespace

std::string_view FirstCharacters(std::string_view text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string CleanName(std::string_view text)
{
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

void CardNamer::reserve(std::string_view name)
{
    m_taken.insert(Nfc(name));
}

std::string CardNamer::assign(std::string_view wanted, bool &shortened)
{
    std::string name = CleanName(wanted);
    if (name.empty()) {
        name = kNoName;
    }
    const std::string_view fits = FirstCharacters(name, kNameCharacters);
    shortened = fits.size() < name.size();
    if (shortened) {
        name = CleanName(fits);
    }
    // One look-up for a name that is free, which most are.
    if (m_taken.insert(Nfc(name)).second) {
        return name;
    }
    int &last = m_lastNumber[name];
    for (int n = std::max(last, 1) + 1;; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        std::string candidate =
            CleanName(FirstCharacters(name, kNameCharacters - suffix.size())) + suffix;
        if (m_taken.insert(Nfc(candidate)).second) {
            last = n;
            return candidate;
        }
    }
}

}  // namespace tessary::exchange
