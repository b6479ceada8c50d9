// A card's text as the history keeps it. The snapshots of one card follow each other closely: a
// note of tens of megabytes with one word changed should cost the word, not another copy. So a
// text is kept either whole, in a buffer that later snapshots share, or as the part that differs
// from such a shared buffer (a kept start, a middle of its own, a kept end).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tessary::commands {

class HistoryText
{
public:
    // A buffer smaller than this is never shared: a copy costs next to nothing.
    static constexpr std::size_t kShareFrom = std::size_t{64} << 10;

    HistoryText() = default;
    // `text`, whole.
    HistoryText(std::string_view text);  // NOLINT(google-explicit-constructor): a text is a text

    // `text`, kept as a change of the buffer `near` uses when that keeps most of it; `near`
    // itself when it already holds `text`. `near` may be empty.
    static HistoryText Near(const HistoryText &near, std::string_view text);

    // The length of the text, as if whole.
    std::size_t size() const { return m_prefix + m_middle.size() + m_suffix; }

    // The bytes this snapshot alone adds: the whole buffer, or its own middle.
    std::size_t ownBytes() const { return m_whole ? size() : m_middle.size(); }

    std::string str() const;
    bool equals(std::string_view text) const;
    bool operator==(const HistoryText &other) const;

private:
    using Parts = std::array<std::string_view, 3>;
    Parts parts() const;
    static bool SameParts(const Parts &a, const Parts &b);

    std::shared_ptr<const std::string> m_base;  // null for an empty text
    std::size_t m_prefix = 0;                   // bytes kept from the start of m_base
    std::size_t m_suffix = 0;                   // bytes kept from the end of m_base
    std::string m_middle;                       // between them, this snapshot's own bytes
    bool m_whole = true;                        // m_base is this text (and held for others)
};

}  // namespace tessary::commands
