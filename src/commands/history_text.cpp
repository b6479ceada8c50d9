/*
 * Keeps a card text either whole in a shared buffer or as a change of such a buffer. CommonPrefix
 * and CommonSuffix find the unchanged ends. Near then decides whether to share the buffer or copy
 * the text. parts yields the text as three views (kept start, own middle, kept end). str, equals
 * and operator== all work through those views, so texts are compared without building them.
 */
#include "commands/history_text.h"

#include <algorithm>
#include <cstring>

namespace tessary::commands {

namespace {

// How many bytes `a` and `b` share at the start, compared a block at a time.
std::size_t CommonPrefix(std::string_view a, std::string_view b)
{
    constexpr std::size_t kBlock = 4096;
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Whole 4096-byte blocks go through memcmp, and the bytewise loop finishes the rest. For
    // example, with n = 10000 two blocks match up to 8192, and then the bytes from there are
    // compared one by one.
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) {
        i += kBlock;
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// How many bytes `a` and `b` share at the end.
std::size_t CommonSuffix(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    const std::size_t n = std::min(a.size(), b.size());
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) {
        ++i;
    }
    return i;
}

}  // namespace

HistoryText::HistoryText(std::string_view text)
    : m_base(text.empty() ? nullptr : std::make_shared<const std::string>(text))
    , m_prefix(text.size())
{}

HistoryText HistoryText::Near(const HistoryText &near, std::string_view text)
{
    // An unchanged text returns `near` itself, sharing its buffer with no copy.
    if (near.equals(text)) {
        return near;
    }
    if (!near.m_base || near.m_base->size() < kShareFrom) {
        return HistoryText(text);
    }
    const std::string_view base(*near.m_base);
    const std::size_t prefix = CommonPrefix(base, text);
    // The suffix is sought only after the prefix, so the two never overlap, even when the text
    // repeats.
    const std::size_t suffix = CommonSuffix(base.substr(prefix), text.substr(prefix));
    const std::size_t middle = text.size() - prefix - suffix;
    // A text differing in more than half is copied whole. For example, with base and text both 100
    // KB, a 60 KB prefix and a 30 KB suffix leave a 10 KB middle, which is within 50 KB, so the
    // buffer is shared.
    if (middle > text.size() / 2) {
        return HistoryText(text);
    }
    HistoryText out;
    out.m_base = near.m_base;
    out.m_prefix = prefix;
    out.m_suffix = suffix;
    out.m_middle = text.substr(prefix, middle);
    // This makes ownBytes count only the middle, since the buffer is held by the whole snapshot.
    out.m_whole = false;
    return out;
}

HistoryText::Parts HistoryText::parts() const
{
    if (!m_base) {
        return {std::string_view(), m_middle, std::string_view()};
    }
    const std::string_view base(*m_base);
    // For a whole text m_suffix is 0, so the last view is empty.
    return {base.substr(0, m_prefix), m_middle, base.substr(base.size() - m_suffix)};
}

std::string HistoryText::str() const
{
    std::string out;
    out.reserve(size());
    for (std::string_view part : parts()) {
        out.append(part);
    }
    return out;
}

bool HistoryText::SameParts(const Parts &a, const Parts &b)
{
    std::size_t ia = 0;
    std::size_t ib = 0;
    std::size_t oa = 0;
    std::size_t ob = 0;
    // Walks both lists in step, comparing the overlapping run of the current parts and skipping
    // exhausted or empty ones. Callers check equal sizes first, so reaching the end of either list
    // means every byte matched.
    while (ia < a.size() && ib < b.size()) {
        if (oa == a[ia].size()) {
            ++ia;
            oa = 0;
            continue;
        }
        if (ob == b[ib].size()) {
            ++ib;
            ob = 0;
            continue;
        }
        const std::size_t n = std::min(a[ia].size() - oa, b[ib].size() - ob);
        if (std::memcmp(a[ia].data() + oa, b[ib].data() + ob, n) != 0) {
            return false;
        }
        oa += n;
        ob += n;
    }
    return true;
}

bool HistoryText::equals(std::string_view text) const
{
    return size() == text.size() && SameParts(parts(), {text, {}, {}});
}

bool HistoryText::operator==(const HistoryText &other) const
{
    if (size() != other.size()) {
        return false;
    }
    // With the same buffer and the same cut points, the texts differ only if their middles do.
    if (m_base == other.m_base && m_prefix == other.m_prefix && m_suffix == other.m_suffix) {
        return m_middle == other.m_middle;
    }
    return SameParts(parts(), other.parts());
}

}  // namespace tessary::commands
