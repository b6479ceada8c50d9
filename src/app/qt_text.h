// Where Qt meets the core: QString <-> UTF-8 text, and memo line breaks (CR LF in the table,
// LF in the editors).
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tessary::app {

inline QString toQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string fromQ(const QString &text)
{
    return text.toUtf8().toStdString();
}

// CR LF (and a lone CR) to LF, for showing a memo.
QString memoToEditor(std::string_view stored);
// LF to CR LF, for storing an editor's text.
std::string editorToMemo(const QString &text);

}  // namespace tessary::app
