// A plain-text area for very large texts: the text is held once, in its stored form (UTF-8 with
// CR LF line breaks), beside an index of where each row starts; only the visible rows are drawn.
// A text editor's document costs several hundred bytes per line and seconds to fill; this costs
// the text's bytes and a few bytes per line, and a pass over the text per change.
//
// Lines do not wrap at the window's width; a line longer than kRowBytes continues on the next
// row. Editing: typing, Enter, Backspace, Delete, arrows, Home/End, PgUp/PgDn, selection with
// the mouse and Shift, Cut/Copy/Paste/Select All (keys and its own right-click menu), undo and
// redo of edits, dropped text. Tab and Shift+Tab move the focus.
#pragma once

#include <QAbstractScrollArea>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace tessary::app {

class TLargeTextArea : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // A row holds at most this many bytes of a line (whole characters).
    static constexpr std::size_t kRowBytes = 4096;

    explicit TLargeTextArea(QWidget *parent = nullptr);

    // Asked before every change, by any route; false refuses the change (nothing is changed).
    std::function<bool()> beginChange;
    // Called after every change of the text.
    std::function<void()> changed;
    // Tab / Shift+Tab: moves the focus on (true) or back (false).
    std::function<void(bool next)> focusStep;

    // Room to keep free after a text of `size` bytes, so that typing does not copy it again.
    static std::size_t Room(std::size_t size);

    // Shows `text` (UTF-8; CR LF, a lone CR and a lone LF are line breaks, kept as CR LF).
    // The cursor goes to the start; the undo history is kept unless clearUndo is called.
    void setText(std::string text);

    // The text in its stored form: UTF-8, line breaks as CR LF.
    const std::string &text() const { return m_text; }

    // Frees the text and the history.
    void clear();

    std::size_t rowCount() const { return m_rows.size(); }

    // Byte offsets into text(); the selection is [min, max) of the two.
    std::size_t cursorPosition() const { return m_cursor; }

    std::size_t anchorPosition() const { return m_anchor; }

    void setCursorPosition(std::size_t position, bool keepAnchor = false);

    bool hasSelection() const { return m_cursor != m_anchor; }

    std::string selectedText() const;

    bool isUndoAvailable() const { return !m_undo.empty(); }

    bool isRedoAvailable() const { return !m_redo.empty(); }

    void clearUndo();

    // Each edit starts through beginChange and does nothing when it is refused.
    void undo();
    void redo();
    void cut();
    void paste();
    void deleteSelection();
    // Replaces the selection with `text` (line breaks of any kind), as typing or pasting does.
    void insertText(std::string_view text);
    void copy() const;
    void selectAll();

    // The right-click menu; its edits take the same path as the keys.
    QMenu *createContextMenu();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Step
    {
        std::size_t position = 0;  // where the change starts
        std::string removed;
        std::string inserted;
        std::size_t cursorBefore = 0;
        std::size_t anchorBefore = 0;
        bool typing = false;  // consecutive typed characters form one step
    };

    // The one path of every change: starts the edit, records the step, re-indexes.
    bool replace(std::size_t from, std::size_t to, std::string_view with, bool typing);
    void apply(std::size_t from, std::size_t removedBytes, std::string_view with);
    void rebuildRows();

    std::size_t rowOf(std::size_t position) const;
    std::size_t rowEnd(std::size_t row) const;     // end of the row's characters
    std::size_t lastInRow(std::size_t row) const;  // the last cursor position shown in the row
    QString rowText(std::size_t row) const;
    // Horizontal pixel of `position` in its row, and the position nearest to x in `row`.
    qreal xOf(std::size_t position) const;
    std::size_t positionAt(std::size_t row, qreal x) const;
    std::size_t positionAt(const QPoint &viewportPoint) const;
    std::size_t nextPosition(std::size_t position) const;
    std::size_t previousPosition(std::size_t position) const;

    int lineHeight() const;
    int visibleRows() const;
    void updateScrollBars();
    void ensureCursorVisible();
    void moveVertically(long rows, bool keepAnchor);

    std::string m_text;
    std::vector<std::size_t> m_rows{0};  // start of each row
    std::size_t m_longestRow = 0;        // bytes, for the horizontal scroll range
    std::size_t m_cursor = 0;
    std::size_t m_anchor = 0;
    qreal m_goalX = -1;  // kept while moving up and down
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
};

}  // namespace tessary::app
