/*
 * Turns the bytes of an exchange file into UTF-8 text. A leading byte-order mark selects UTF-8 or
 * UTF-16, a named character set goes through ICU converters, and an empty, known-Latin or unknown
 * name, or a failed conversion, falls back to keeping well-formed UTF-8 and reading anything else
 * as Windows-1252. Quoted-printable decoding yields raw bytes, so the vCard reader passes its
 * output through CharsetToUtf8 afterwards.
 */
#include "exchange/text_input.h"

#include "file/text_codec.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unicode/ucnv.h>

namespace tessary::exchange {

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The fallback for every path of CharsetToUtf8 that cannot or need not convert through ICU.
std::string Utf8OrWindows1252(std::string_view bytes)
{
    if (file::IsWellFormedUtf8(bytes)) {
        return std::string(bytes);
    }
    return file::Windows1252ToUtf8(bytes);
}

// Returns -1 for any other byte, so callers test a digit with ">= 0"; lower-case digits count too.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string WithoutByteOrderMark(std::string bytes)
{
    auto startsWith = [&bytes](std::string_view mark) {
        return bytes.compare(0, mark.size(), mark) == 0;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        return bytes.substr(3);
    }
    if (startsWith("\xFF\xFE")) {
        // The two mark bytes are skipped and the rest is read as UTF-16 little-endian.
        return file::Utf16LeToUtf8(std::string_view(bytes).substr(2));
    }
    if (startsWith("\xFE\xFF")) {
        // Swapping each pair of bytes turns big-endian into little-endian, so one converter serves
        // both; an odd trailing byte is left where it is.
        std::string swapped = bytes.substr(2);
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) {
            std::swap(swapped[i], swapped[i + 1]);
        }
        return file::Utf16LeToUtf8(swapped);
    }
    return bytes;
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset)
{
    // Bytes that are all ASCII skip ICU as well: they are already well-formed UTF-8, so
    // Utf8OrWindows1252 returns them unchanged.
    if (charset.empty() || SameName(charset, "UTF-8") || SameName(charset, "UTF8") ||
        SameName(charset, "US-ASCII") || SameName(charset, "ISO-8859-1") ||
        SameName(charset, "WINDOWS-1252") || file::IsAscii(bytes)) {
        return Utf8OrWindows1252(bytes);
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::string name(charset);
    std::unique_ptr<UConverter, void (*)(UConverter *)> from(ucnv_open(name.c_str(), &status),
                                                             ucnv_close);
    // A name ICU does not know ends here with the fallback.
    if (U_FAILURE(status) || !from) {
        return Utf8OrWindows1252(bytes);
    }
    std::unique_ptr<UConverter, void (*)(UConverter *)> to(ucnv_open("UTF-8", &status), ucnv_close);
    // Leaves room for up to four UTF-8 bytes per input byte, plus four spare.
    std::string out(bytes.size() * 4 + 4, '\0');
    char *target = out.data();
    const char *source = bytes.data();
    // Flush and reset are both true, so the whole input is converted in this one call; any
    // failure, overflow included, falls back.
    ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source,
                   bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                   &status);
    if (U_FAILURE(status)) {
        return Utf8OrWindows1252(bytes);
    }
    // target now points just past the last byte written, so this trims the spare room.
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "=" needs two hex digits after it: "=C3" becomes the byte 0xC3 and i skips both digits,
        // while a trailing "=" or "=4" is copied as it stands.
        if (text[i] == '=' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace tessary::exchange
