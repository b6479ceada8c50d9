// A plain-text editor bound to one memo field of the card table through a data link. The first
// change asks the editing guard and puts the card into the edit state; the text reaches the
// field when the table asks the views for their pending input ("update record").
#pragma once

#include "store/dataset.h"
#include "store/memtable.h"

#include <QPlainTextEdit>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class QMenu;

namespace tessary::app {

// Every change of the text (keys, input methods, drag and drop, the editor's own menu and undo)
// starts the edit through BeginChange before it lands, and is refused when that fails. Tab and
// Shift+Tab move the focus; a tab character can still be pasted.
//
// A text of kLargeTextBytes or more is shown in a TLargeTextArea laid over the editor (which then
// holds nothing): the editor's document would cost many times the text and seconds per load.
class TLargeTextArea;

class TDBMemo : public QPlainTextEdit, private store::TDataLink
{
    Q_OBJECT

public:
    static constexpr std::size_t kLargeTextBytes = std::size_t{1} << 20;

    TDBMemo(store::TqelMemTable &table, std::string fieldName, QWidget *parent = nullptr);
    ~TDBMemo() override;

    // Asked before an edit starts; set canEdit to false to refuse it (the Editing event).
    std::function<void(TDBMemo &sender, bool &canEdit)> OnEditing;
    // Runs a handler inside the error guard of the window.
    std::function<void(const std::function<void()> &)> guard;

    // Reloads the text from the field of the current card.
    void LoadFromField();

    // True while the text differs from what was loaded from the field.
    bool TextModified() const { return m_textModified; }

    // Makes sure the card is being edited before a change; false when the change is refused.
    bool BeginChange();
    // BeginChange inside the error guard: an error is shown and counts as a refusal.
    bool GuardedBeginChange();
    // Makes the editing items of an editor menu (Undo, Redo, Cut, Paste, Delete) start the edit
    // first. Used for the editor's own right-click menu.
    void RouteMenuEdits(QMenu &menu);
    // Clipboard operations that change the card like typing does.
    void pasteText();
    void cutText();
    void copyText();

    // The text shown, with plain line feeds, whichever of the two areas shows it.
    QString text() const;

    // The area laid over the editor for a large text; hidden while the editor shows the text.
    TLargeTextArea *largeArea() const { return m_large; }

    bool showsLargeText() const;
    // The text area's own history, whichever area shows the text.
    bool canUndoEdit() const;
    bool canRedoEdit() const;
    void redoEdit();
    // The memo that owns `widget` (itself or its large-text area), or nullptr.
    static TDBMemo *owning(QObject *widget);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void DataEvent(store::TDataEvent event, std::intptr_t info) override;
    void WriteToField();
    bool InEditState() const;
    void deleteSelection();
    store::TField *field() const;
    void showLarge(std::string_view stored);
    void hideLarge();
    void stepFocus(bool next);
    void forwardToLarge(QEvent *event);

    store::TqelMemTable &m_table;
    std::string m_fieldName;
    bool m_loading = false;
    bool m_textModified = false;
    const store::TqelRecord *m_loadedRecord = nullptr;  // compared only: whose text is shown
    TLargeTextArea *m_large = nullptr;
    bool m_forwarding = false;
};

}  // namespace tessary::app
