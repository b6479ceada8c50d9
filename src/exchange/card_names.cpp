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

bool CardNamer::taken(const std::string &name) const
{
    return m_taken.count(file::IsAscii(name) ? name : Nfc(name)) != 0;
}

std::string CardNamer::assign(std::string_view wanted, bool &shortened)
{
    std::string name = CleanName(wanted);
    if (name.empty()) {
        name = kNoName;
    }
    const std::string_view fits = FirstCharacters(name, kNameCharacters);
    shortened = fits.size() < name.size();
    std::string base = CleanName(fits);
    std::string candidate = base;
    if (taken(candidate)) {
        int &last = m_lastNumber[base];
        for (int n = std::max(last, 1) + 1;; ++n) {
            const std::string suffix = " (" + std::to_string(n) + ")";
            candidate = CleanName(FirstCharacters(base, kNameCharacters - suffix.size())) + suffix;
            if (!taken(candidate)) {
                last = n;
                break;
            }
        }
    }
    m_taken.insert(Nfc(candidate));
    return candidate;
}

}  // namespace tessary::exchange
