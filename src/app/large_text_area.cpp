/*
 * A scrollable plain-text editor that keeps the whole text as one UTF-8 string in which every line
 * break is stored as CR LF, plus a table of row start offsets that is rebuilt after each edit.
 * Rows end at each line break, and a line longer than kRowBytes is also split at a character
 * boundary. Positions are byte offsets; nextPosition and previousPosition step over whole
 * characters and treat CR LF as one step. Every edit goes through replace, undo or redo into
 * apply, which changes the buffer, rebuilds the rows and repaints; the optional beginChange
 * callback can refuse an edit first, and changed is called after one.
 */
#include "app/large_text_area.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace tessary::app {

namespace {

constexpr int kMargin = 4;

bool IsContinuation(char c)
{
    // UTF-8 continuation bytes have the top bits 10, so for example 0xA9 & 0xC0 gives 0x80 while a
    // lead byte or an ASCII byte does not.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// True when every line break of `text` is already CR LF.
bool HasOnlyCrLf(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR that is last, or is followed by anything other than LF, is a lone CR.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
            return false;
        }
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            return false;
        }
    }
    return true;
}

// CR LF, a lone CR and a lone LF each become CR LF.
std::string ToCrLf(std::string_view text)
{
    std::string out;
    // The extra thirty-second leaves room for that many added CR bytes before the string has to
    // grow.
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // A CR LF pair is consumed as one break, so "a\rb", "a\nb" and "a\r\nb" all become
            // "a\r\nb".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string Normalized(std::string_view text)
{
    // Text that already has only CR LF is copied as it stands, skipping the rebuild.
    return HasOnlyCrLf(text) ? std::string(text) : ToCrLf(text);
}

// A row's characters as drawn: a tab shows as one space, so columns map one to one.
QString Displayed(const char *bytes, std::size_t size)
{
    QString s = QString::fromUtf8(bytes, static_cast<qsizetype>(size));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return s;
}

// Puts stored text on the clipboard as the editors show it, with plain line feeds.
void ToClipboard(const std::string &text)
{
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Stored CR LF pairs go back to plain LF.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QApplication::clipboard()->setText(shown);
}

bool IsWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Every byte from 0x80 up counts as part of a word, so a double click never stops inside a
    // multi-byte character; the cast keeps std::isalnum away from negative values.
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

}  // namespace

TLargeTextArea::TLargeTextArea(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The input method flag lets composed text arrive through inputMethodEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

std::size_t TLargeTextArea::Room(std::size_t size)
{
    // Spare capacity of a sixty-fourth of the size plus 4096 bytes, capped at 1 MiB: 50,000,000
    // bytes get 785,346 more, while 200,000,000 bytes get only the 1,048,576 cap.
    return std::min<std::size_t>(size / 64 + 4096, std::size_t{1} << 20);
}

void TLargeTextArea::setText(std::string text)
{
    // The undo and redo stacks are left as they are; clear empties them.
    m_text = HasOnlyCrLf(text) ? std::move(text) : ToCrLf(text);
    // A negative m_goalX means no remembered column for vertical moves.
    m_cursor = m_anchor = 0;
    m_goalX = -1;
    rebuildRows();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void TLargeTextArea::clear()
{
    // Swapping with an empty string releases the old buffer's memory rather than keeping its
    // capacity.
    std::string().swap(m_text);
    clearUndo();
    setText(std::string());
}

void TLargeTextArea::clearUndo()
{
    // Swapping with empty vectors frees their storage, which clear would keep.
    std::vector<Step>().swap(m_undo);
    std::vector<Step>().swap(m_redo);
}

void TLargeTextArea::rebuildRows()
{
    // m_rows always starts with offset 0, so even empty text has one row.
    m_rows.clear();
    m_rows.push_back(0);
    m_longestRow = 0;
    const char *d = m_text.data();
    const std::size_t n = m_text.size();
    std::size_t p = 0;
    for (;;) {
        // A CR LF that starts within kRowBytes still ends this row.
        const std::size_t limit = std::min(n, p + kRowBytes + 2);
        // The search runs two bytes past kRowBytes: a row holding exactly kRowBytes bytes followed
        // by CR LF has its LF at p + kRowBytes + 1, which is still inside the limit.
        const void *hit = std::memchr(d + p, '\n', limit - p);
        std::size_t contentEnd = n;
        std::size_t next = n;
        bool last = false;
        if (hit) {
            const auto lf = static_cast<std::size_t>(static_cast<const char *>(hit) - d);
            // Every LF follows a CR in the stored text, so the row's content stops before the CR.
            contentEnd = lf - 1;
            next = lf + 1;
        } else if (limit == n && n - p <= kRowBytes) {
            last = true;
        } else {
            std::size_t cut = p + kRowBytes;
            // A forced split backs up to the start of a character, so it never cuts a UTF-8
            // sequence; such a row has no break, and its content ends where the next row begins.
            while (cut > p && IsContinuation(d[cut])) {
                --cut;
            }
            contentEnd = next = cut;
        }
        // The longest row is counted in bytes; it feeds only the horizontal scroll bar's estimate.
        m_longestRow = std::max(m_longestRow, contentEnd - p);
        if (last) {
            break;
        }
        m_rows.push_back(next);
        p = next;
    }
    updateScrollBars();
}

std::size_t TLargeTextArea::rowOf(std::size_t position) const
{
    // The first row start beyond position, minus one, is its row: with starts {0, 5, 9}, position
    // 5 finds 9 at index 2 and gives row 1. Because the first start is 0, the result never drops
    // below zero.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), position);
    return static_cast<std::size_t>(it - m_rows.begin()) - 1;
}

std::size_t TLargeTextArea::lastInRow(std::size_t row) const
{
    // The end of a row that continues on the next one is the next row's start: the cursor stays
    // before its last character instead.
    const std::size_t end = rowEnd(row);
    // A split row's end equals the next row's start, and a cursor there would belong to the next
    // row, so End stops one character earlier.
    return row + 1 < m_rows.size() && end == m_rows[row + 1] ? previousPosition(end) : end;
}

std::size_t TLargeTextArea::rowEnd(std::size_t row) const
{
    // For a row ending in a line break the content stops before CR LF: in "ab\r\ncd" the rows
    // start at {0, 4} and row 0 ends at 2.
    if (row + 1 >= m_rows.size()) {
        return m_text.size();
    }
    const std::size_t next = m_rows[row + 1];
    return m_text[next - 1] == '\n' ? next - 2 : next;
}

QString TLargeTextArea::rowText(std::size_t row) const
{
    return Displayed(m_text.data() + m_rows[row], rowEnd(row) - m_rows[row]);
}

qreal TLargeTextArea::xOf(std::size_t position) const
{
    // The width of the row's text from its start up to position, in the current font, with tabs
    // measured as spaces.
    const std::size_t start = m_rows[rowOf(position)];
    return QFontMetricsF(font()).horizontalAdvance(
        Displayed(m_text.data() + start, position - start));
}

std::size_t TLargeTextArea::positionAt(std::size_t row, qreal x) const
{
    // Character starts of the row, then the last one whose left edge is at or before x.
    const std::size_t start = m_rows[row];
    const std::size_t end = lastInRow(row);
    std::vector<std::size_t> stops;
    for (std::size_t p = start; p < end; p = nextPosition(p)) {
        stops.push_back(p);
    }
    stops.push_back(end);
    const QFontMetricsF fm(font());
    auto width = [&](std::size_t p) {
        return fm.horizontalAdvance(Displayed(m_text.data() + start, p - start));
    };
    std::size_t lo = 0;
    // The stops are never empty because the row's end is always added, so hi starts at zero or
    // more.
    std::size_t hi = stops.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (width(stops[mid]) <= x) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    // The nearer of the two neighbouring stops wins: with edges at 30 and 40 and x at 36, the
    // distances are 6 and 4, so the right stop is chosen.
    if (lo + 1 < stops.size()) {
        const qreal left = width(stops[lo]);
        const qreal right = width(stops[lo + 1]);
        if (x - left > right - x) {
            ++lo;
        }
    }
    return stops[lo];
}

std::size_t TLargeTextArea::positionAt(const QPoint &point) const
{
    // A y above the top margin or below the last row is clamped to the first or last row, so a
    // drag past either edge still finds a position.
    const long row = verticalScrollBar()->value() + (point.y() - kMargin) / lineHeight();
    const std::size_t clamped =
        static_cast<std::size_t>(std::clamp<long>(row, 0, static_cast<long>(m_rows.size()) - 1));
    return positionAt(clamped, point.x() - kMargin + horizontalScrollBar()->value());
}

std::size_t TLargeTextArea::nextPosition(std::size_t position) const
{
    if (position >= m_text.size()) {
        return m_text.size();
    }
    // The stored text has only CR LF, so a CR is always followed by LF and both are skipped
    // together.
    if (m_text[position] == '\r') {
        return position + 2;  // CR LF is one step
    }
    ++position;
    while (position < m_text.size() && IsContinuation(m_text[position])) {
        ++position;
    }
    return position;
}

std::size_t TLargeTextArea::previousPosition(std::size_t position) const
{
    if (position == 0) {
        return 0;
    }
    // An LF is always preceded by its CR, so stepping back across a break lands before the pair.
    if (m_text[position - 1] == '\n') {
        return position - 2;
    }
    --position;
    while (position > 0 && IsContinuation(m_text[position])) {
        --position;
    }
    return position;
}

int TLargeTextArea::lineHeight() const
{
    // At least 1, so the divisions by the line height never divide by zero.
    return std::max(1, QFontMetrics(font()).lineSpacing());
}

int TLargeTextArea::visibleRows() const
{
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

void TLargeTextArea::updateScrollBars()
{
    const int rows = static_cast<int>(std::min<std::size_t>(m_rows.size(), INT_MAX));
    // The vertical value is the index of the top visible row; the maximum lets the last page fill
    // the viewport instead of scrolling past it.
    verticalScrollBar()->setRange(0, std::max(0, rows - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    verticalScrollBar()->setSingleStep(1);
    // The content width is an estimate from the longest row's byte count times the average
    // character width, plus both margins.
    const qreal longest =
        static_cast<qreal>(m_longestRow) * QFontMetricsF(font()).averageCharWidth() + 2 * kMargin;
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(longest) - width));
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(20);
}

void TLargeTextArea::ensureCursorVisible()
{
    const auto row = static_cast<int>(rowOf(m_cursor));
    QScrollBar *v = verticalScrollBar();
    if (row < v->value()) {
        v->setValue(row);
    } else if (row >= v->value() + visibleRows()) {
        v->setValue(row - visibleRows() + 1);
    }
    QScrollBar *h = horizontalScrollBar();
    const int x = static_cast<int>(xOf(m_cursor));
    const int width = viewport()->width() - 2 * kMargin;
    if (x < h->value()) {
        h->setValue(x);
    } else if (x > h->value() + width) {
        // The maximum is raised when the cursor lies past the estimated width, so the cursor can
        // always be scrolled into view.
        if (x - width > h->maximum()) {
            h->setMaximum(x - width);
        }
        h->setValue(x - width);
    }
}

void TLargeTextArea::setCursorPosition(std::size_t position, bool keepAnchor)
{
    // A position past the end is clamped to the end; with keepAnchor the selection stretches from
    // the anchor to the new cursor.
    m_cursor = std::min(position, m_text.size());
    if (!keepAnchor) {
        m_anchor = m_cursor;
    }
    ensureCursorVisible();
    viewport()->update();
}

std::string TLargeTextArea::selectedText() const
{
    // The anchor may be before or after the cursor, so the range is ordered first.
    const std::size_t from = std::min(m_cursor, m_anchor);
    return m_text.substr(from, std::max(m_cursor, m_anchor) - from);
}

bool TLargeTextArea::replace(std::size_t from, std::size_t to, std::string_view with, bool typing)
{
    // When beginChange refuses, nothing changes and false is returned; cut and dropEvent rely on
    // this.
    if (beginChange && !beginChange()) {
        return false;
    }
    Step step;
    step.position = from;
    // The removed bytes and the cursor and anchor from before the edit are recorded so undo can
    // restore them.
    step.removed = m_text.substr(from, to - from);
    step.inserted = Normalized(with);
    step.cursorBefore = m_cursor;
    step.anchorBefore = m_anchor;
    step.typing = typing;
    // The cursor goes after the normalized text, so pasting "a\nb" at 10 leaves it at 14, not 13.
    const std::size_t cursor = from + step.inserted.size();
    apply(from, to - from, step.inserted);
    Step *last = m_undo.empty() ? nullptr : &m_undo.back();
    // Typed text with nothing removed, starting where the last typed step ended, is merged into
    // that step: typing "a" at 10 and then "b" at 11 gives one step inserting "ab" at 10, which
    // keeps the first step's cursor.
    if (typing && last && last->typing && step.removed.empty() &&
        last->position + last->inserted.size() == from) {
        last->inserted += step.inserted;
    } else {
        m_undo.push_back(std::move(step));
    }
    // Any new edit discards the redo history.
    m_redo.clear();
    m_cursor = m_anchor = cursor;
    m_goalX = -1;
    if (changed) {
        changed();
    }
    ensureCursorVisible();
    return true;
}

void TLargeTextArea::apply(std::size_t from, std::size_t removedBytes, std::string_view with)
{
    const std::size_t size = m_text.size() - removedBytes + with.size();
    if (size > m_text.capacity()) {
        // Growing in place would double the capacity: a 50 MB note would hold 100 MB. A new
        // buffer with a little room keeps the next few thousand keys from copying again.
        std::string grown;
        grown.reserve(size + Room(size));
        grown.append(m_text, 0, from);
        grown.append(with);
        grown.append(m_text, from + removedBytes);
        m_text.swap(grown);
    } else {
        m_text.replace(from, removedBytes, with);
    }
    // The row table is rebuilt over the whole text after every edit.
    rebuildRows();
    viewport()->update();
}

void TLargeTextArea::undo()
{
    if (m_undo.empty() || (beginChange && !beginChange())) {
        return;
    }
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // Undo removes the inserted bytes and puts back the removed ones: a step at 10 that replaced
    // "xy" with "abc" turns bytes 10 to 13 back into "xy".
    apply(step.position, step.inserted.size(), step.removed);
    m_cursor = step.cursorBefore;
    m_anchor = step.anchorBefore;
    m_redo.push_back(std::move(step));
    if (changed) {
        changed();
    }
    ensureCursorVisible();
}

void TLargeTextArea::redo()
{
    if (m_redo.empty() || (beginChange && !beginChange())) {
        return;
    }
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    apply(step.position, step.removed.size(), step.inserted);
    // After a redo the cursor sits at the end of the reinserted text, with no selection.
    m_cursor = m_anchor = step.position + step.inserted.size();
    step.typing = false;  // a typed character after a redo starts a step of its own
    m_undo.push_back(std::move(step));
    if (changed) {
        changed();
    }
    ensureCursorVisible();
}

void TLargeTextArea::insertText(std::string_view text)
{
    // Replaces the selection, or inserts at the cursor when there is none; as an untyped step it
    // never merges with typing.
    replace(std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor), text, false);
}

void TLargeTextArea::deleteSelection()
{
    if (hasSelection()) {
        insertText({});
    }
}

void TLargeTextArea::copy() const
{
    if (hasSelection()) {
        ToClipboard(selectedText());
    }
}

void TLargeTextArea::cut()
{
    if (!hasSelection()) {
        return;
    }
    const std::string text = selectedText();
    // The clipboard takes the text only once the change is allowed.
    const std::size_t from = std::min(m_cursor, m_anchor);
    if (replace(from, std::max(m_cursor, m_anchor), {}, false)) {
        ToClipboard(text);
    }
}

void TLargeTextArea::paste()
{
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) {
        // The clipboard text is converted to UTF-8, and replace turns its line breaks into CR LF.
        insertText(text.toStdString());
    }
}

void TLargeTextArea::selectAll()
{
    // Selecting everything does not scroll, so the view stays where it was.
    m_anchor = 0;
    m_cursor = m_text.size();
    viewport()->update();
}

void TLargeTextArea::moveVertically(long rows, bool keepAnchor)
{
    // The column is taken only on the first of consecutive vertical moves; keyPressEvent returns
    // early after these moves so it is not reset.
    if (m_goalX < 0) {
        m_goalX = xOf(m_cursor);
    }
    // The target row is clamped, so Page Up near the top stops on the first row.
    const long target = std::clamp<long>(static_cast<long>(rowOf(m_cursor)) + rows, 0,
                                         static_cast<long>(m_rows.size()) - 1);
    const qreal goal = m_goalX;
    setCursorPosition(positionAt(static_cast<std::size_t>(target), goal), keepAnchor);
    // Keeping the goal means that passing a short row does not lose the column: from x 120, Down
    // onto a three-letter row lands at its end, and the next Down returns near x 120.
    m_goalX = goal;
}

QMenu *TLargeTextArea::createContextMenu()
{
    auto *menu = new QMenu(this);
    auto add = [&](const QString &text, const char *name, const QKeySequence &keys, bool enabled,
                   auto run) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, run);
    };
    // Whether paste is possible is read from the clipboard once, when the menu is built.
    const bool canPaste = !QApplication::clipboard()->text().isEmpty();
    add(QStringLiteral("&Undo"), "edit-undo", QKeySequence::Undo, isUndoAvailable(), [this] {
        undo();
    });
    add(QStringLiteral("&Redo"), "edit-redo", QKeySequence::Redo, isRedoAvailable(), [this] {
        redo();
    });
    menu->addSeparator();
    add(QStringLiteral("Cu&t"), "edit-cut", QKeySequence::Cut, hasSelection(), [this] {
        cut();
    });
    add(QStringLiteral("&Copy"), "edit-copy", QKeySequence::Copy, hasSelection(), [this] {
        copy();
    });
    add(QStringLiteral("&Paste"), "edit-paste", QKeySequence::Paste, canPaste, [this] {
        paste();
    });
    add(QStringLiteral("Delete"), "edit-delete", QKeySequence(), hasSelection(), [this] {
        deleteSelection();
    });
    menu->addSeparator();
    add(QStringLiteral("Select All"), "select-all", QKeySequence::SelectAll, !m_text.empty(),
        [this] {
            selectAll();
        });
    return menu;
}

void TLargeTextArea::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    menu->exec(event->globalPos());
    // exec blocks until the menu closes, so the menu and its actions are deleted only after any
    // chosen action has run.
    delete menu;
}

void TLargeTextArea::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void TLargeTextArea::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    }
}

void TLargeTextArea::dropEvent(QDropEvent *event)
{
    // Dropped text lands where it is let go, through the same path as typing.
    if (!event->mimeData()->hasText()) {
        return;
    }
    const std::size_t at = positionAt(event->position().toPoint());
    const std::size_t cursor = m_cursor;
    const std::size_t anchor = m_anchor;
    // Moving the cursor to the drop point first makes replace record it as the position before the
    // edit, so undo returns there.
    m_cursor = m_anchor = at;
    if (replace(at, at, event->mimeData()->text().toStdString(), false)) {
        event->acceptProposedAction();
    } else {
        // When the drop is refused, the earlier cursor and selection come back.
        m_cursor = cursor;
        m_anchor = anchor;
    }
}

void TLargeTextArea::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QFontMetricsF fm(font());
    const int height = lineHeight();
    const qreal left = kMargin - horizontalScrollBar()->value();
    // The vertical scroll value is the index of the first row to draw.
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t selFrom = std::min(m_cursor, m_anchor);
    const std::size_t selTo = std::max(m_cursor, m_anchor);
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Text));
    for (std::size_t row = first; row < m_rows.size(); ++row) {
        const int top = kMargin + static_cast<int>(row - first) * height;
        if (top > viewport()->height()) {
            break;
        }
        const std::size_t start = m_rows[row];
        const std::size_t end = rowEnd(row);
        const QString shown = rowText(row);
        const QPointF baseline(left, top + fm.ascent());
        painter.drawText(baseline, shown);
        // The row takes part in the selection when the selection reaches past its start and begins
        // no later than its end.
        if (selFrom < selTo && selFrom <= end && selTo > start) {
            const qreal x1 = left + xOf(std::max(selFrom, start));
            // A selection that goes on past the row's end shows a little beyond the last letter.
            const qreal x2 = selTo > end
                                 ? left + fm.horizontalAdvance(shown) + fm.averageCharWidth()
                                 : left + xOf(selTo);
            const QRectF band(x1, top, x2 - x1, height);
            painter.fillRect(band, pal.brush(QPalette::Highlight));
            // The highlighted text is drawn again, clipped to the band, so only the selected part
            // changes colour.
            painter.save();
            painter.setClipRect(band);
            painter.setPen(pal.color(QPalette::HighlightedText));
            painter.drawText(baseline, shown);
            painter.restore();
        }
    }
    const std::size_t cursorRow = rowOf(m_cursor);
    // The cursor is drawn only while the area has focus; the focus handlers repaint so it appears
    // and disappears.
    if (hasFocus() && cursorRow >= first) {
        const int top = kMargin + static_cast<int>(cursorRow - first) * height;
        const qreal x = left + xOf(m_cursor);
        painter.drawLine(QPointF(x, top), QPointF(x, top + height - 1));
    }
}

void TLargeTextArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TLargeTextArea::scrollContentsBy(int, int)
{
    // Painting reads the scroll values directly, so the whole viewport is redrawn instead of
    // shifting pixels.
    viewport()->update();
}

bool TLargeTextArea::event(QEvent *event)
{
    // The keys the area edits or moves with are its own, ahead of the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting a ShortcutOverride makes Qt deliver the key as a key press here instead of
        // triggering a matching shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typed = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        const bool editing = key == QKeySequence::Copy || key == QKeySequence::Cut ||
                             key == QKeySequence::Paste || key == QKeySequence::SelectAll ||
                             key == QKeySequence::Undo || key == QKeySequence::Redo;
        switch (key->key()) {
            case Qt::Key_Backspace:
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // These movement and deletion keys are always claimed, with or without modifiers.
                key->accept();
                return true;
            default:
                break;
        }
        if (typed || editing) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TLargeTextArea::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // The standard edit sequences are checked before the plain keys, so a combination such as the
    // one for undo never reaches the typing branch.
    if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo) {
        redo();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else {
        switch (event->key()) {
            case Qt::Key_Left:
                setCursorPosition(previousPosition(m_cursor), shift);
                break;
            case Qt::Key_Right:
                setCursorPosition(nextPosition(m_cursor), shift);
                break;
            case Qt::Key_Up:
                moveVertically(-1, shift);
                // Vertical moves return here so the m_goalX reset at the end is skipped.
                return;
            case Qt::Key_Down:
                moveVertically(1, shift);
                return;
            case Qt::Key_PageUp:
                moveVertically(-visibleRows(), shift);
                return;
            case Qt::Key_PageDown:
                moveVertically(visibleRows(), shift);
                return;
            case Qt::Key_Home:
                // Home goes to the start of the row, or of the whole text with Control; with Shift
                // it extends the selection.
                setCursorPosition(control ? 0 : m_rows[rowOf(m_cursor)], shift);
                break;
            case Qt::Key_End:
                setCursorPosition(control ? m_text.size() : lastInRow(rowOf(m_cursor)), shift);
                break;
            case Qt::Key_Backspace:
                if (hasSelection()) {
                    deleteSelection();
                } else if (m_cursor > 0) {
                    // Backspace removes one whole character, or both bytes of a CR LF break.
                    replace(previousPosition(m_cursor), m_cursor, {}, false);
                }
                break;
            case Qt::Key_Delete:
                if (hasSelection()) {
                    deleteSelection();
                } else if (m_cursor < m_text.size()) {
                    replace(m_cursor, nextPosition(m_cursor), {}, false);
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter inserts the stored CR LF break directly.
                insertText("\r\n");
                break;
            default: {
                const QString text = event->text();
                if (text.isEmpty() || !text.at(0).isPrint() ||
                    (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
                    // Keys that are not handled are ignored so they can go on to the parent
                    // widget.
                    event->ignore();
                    return;
                }
                // Typed characters are marked as typing so consecutive letters form one undo step.
                replace(std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor),
                        text.toStdString(), true);
                break;
            }
        }
    }
    m_goalX = -1;
    event->accept();
}

void TLargeTextArea::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text is inserted; text still being composed is not shown.
    if (!event->commitString().isEmpty()) {
        replace(std::min(m_cursor, m_anchor), std::max(m_cursor, m_anchor),
                event->commitString().toStdString(), true);
    }
    event->accept();
}

QVariant TLargeTextArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle: {
            // The cursor rectangle is given in viewport coordinates, so the input method can place
            // its window beside the cursor.
            const int top =
                kMargin +
                (static_cast<int>(rowOf(m_cursor)) - verticalScrollBar()->value()) * lineHeight();
            const int x =
                kMargin + static_cast<int>(xOf(m_cursor)) - horizontalScrollBar()->value();
            return QRect(x, top, 1, lineHeight());
        }
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TLargeTextArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Shift with the click extends the selection from the existing anchor.
        setCursorPosition(positionAt(event->position().toPoint()),
                          event->modifiers() & Qt::ShiftModifier);
        m_goalX = -1;
    }
}

void TLargeTextArea::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        // Moving with the left button held keeps the anchor, so dragging selects.
        setCursorPosition(positionAt(event->position().toPoint()), true);
        m_goalX = -1;
    }
}

void TLargeTextArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const std::size_t at = positionAt(event->position().toPoint());
    std::size_t from = at;
    std::size_t to = at;
    // The word grows in both directions over word bytes: clicking inside "foo_bar baz" selects the
    // seven bytes of "foo_bar".
    while (from > 0 && IsWordByte(m_text[from - 1])) {
        --from;
    }
    while (to < m_text.size() && IsWordByte(m_text[to])) {
        ++to;
    }
    m_anchor = from;
    setCursorPosition(to, true);
}

void TLargeTextArea::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TLargeTextArea::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool TLargeTextArea::focusNextPrevChild(bool next)
{
    // When focusStep is set, Tab and Backtab go to it and true tells Qt that focus has been
    // handled.
    if (focusStep) {
        focusStep(next);
        return true;
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

}  // namespace tessary::app
