#include "app/qt_text.h"

#include <cstring>

namespace tessary::app {

// Both conversions are one pass over the text, copying whole lines at a time: a note may be tens
// of megabytes, and replacing line breaks in place moves the rest of the text once per line.

namespace {

// The position of the next `c` in `text` from `from`, or text.size().
std::size_t next(std::string_view text, std::size_t from, char c)
{
    const void *hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
               : text.size();
}

}  // namespace

QString memoToEditor(std::string_view stored)
{
    std::string lf;
    lf.reserve(stored.size());
    std::size_t pos = 0;
    while (pos < stored.size()) {
        const std::size_t cr = next(stored, pos, '\r');
        lf.append(stored.substr(pos, cr - pos));
        if (cr == stored.size()) {
            break;
        }
        lf.push_back('\n');
        pos = cr + 1;
        if (pos < stored.size() && stored[pos] == '\n') {
            ++pos;  // CR LF is one line break
        }
    }
    return toQ(lf);
}

std::string editorToMemo(const QString &text)
{
    const std::string utf8 = fromQ(text);
    const std::string_view in(utf8);
    std::string out;
    out.reserve(in.size() + in.size() / 16);
    std::size_t pos = 0;
    while (pos < in.size()) {
        const std::size_t lf = next(in, pos, '\n');
        const std::size_t cr = next(in.substr(0, lf), pos, '\r');
        const std::size_t end = cr < lf ? cr : lf;
        out.append(in.substr(pos, end - pos));
        if (end == in.size()) {
            break;
        }
        out += "\r\n";
        pos = end + 1;
        if (in[end] == '\r' && pos < in.size() && in[pos] == '\n') {
            ++pos;
        }
    }
    return out;
}

}  // namespace tessary::app
