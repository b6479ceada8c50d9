/*
 * Edits one text field of the current card of a TqelMemTable. Stored text of kLargeTextBytes or
 * more is shown in a TLargeTextArea child that covers the editor, and input reaching the editor is
 * forwarded to it. Every route that can change the text (keys, input method, paste, drop, the
 * context menu, and finally the document's own change signal) first calls GuardedBeginChange,
 * which puts the table into edit or refuses. The table's data events drive the rest:
 * deUpdateRecord writes the text back through WriteToField, while scrolling, dataset changes and a
 * return to browse reload it through LoadFromField. m_textModified marks text not yet written, and
 * m_loading keeps loads from counting as edits.
 */
#include "app/db_memo.h"

#include "app/large_text_area.h"
#include "app/qt_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTimer>

namespace tessary::app {

namespace {

// Keys that change the text of an editable plain-text editor.
bool ChangesText(QKeyEvent *event)
{
    // Cut, paste, undo, redo and the word and line deletions count as edits whatever keys are
    // bound to them.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::DeleteEndOfWord) ||
        event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfLine)) {
        return true;
    }
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With Control held, these keys count only if one of the sequences above already
            // matched them.
            return !(event->modifiers() & Qt::ControlModifier);
        default:
            break;
    }
    // Printable text counts as an edit unless Control or Meta is held; Shift and Alt are not
    // excluded.
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

}  // namespace

TDBMemo::TDBMemo(store::TqelMemTable &table, std::string fieldName, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_table(table)
    , m_fieldName(std::move(fieldName))
{
    // Tab moves on to the next control, as in every other box of the window.
    setTabChangesFocus(true);
    // The area starts hidden and reports back through callbacks: it may start an edit only if this
    // editor is not read-only and the table agrees, it marks the text modified, and it hands Tab
    // moves to stepFocus.
    m_large = new TLargeTextArea(this);
    m_large->hide();
    m_large->beginChange = [this] {
        return !isReadOnly() && GuardedBeginChange();
    };
    m_large->changed = [this] {
        m_textModified = true;
    };
    m_large->focusStep = [this](bool next) {
        stepFocus(next);
    };
    m_table.AttachLink(this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) {
            m_textModified = true;
        }
    });
    // The last net: a change that came by a route not checked beforehand (the text dragged
    // out of the editor and dropped elsewhere) still starts the edit, or is taken back.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        // Loads, empty changes and changes made while the table is already editing need nothing; a
        // refused change is undone by reloading the field on a queued call, outside the document's
        // signal.
        if (m_loading || (removed == 0 && added == 0) || InEditState()) {
            return;
        }
        if (!GuardedBeginChange()) {
            QTimer::singleShot(0, this, [this] {
                LoadFromField();
            });
        }
    });
}

TDBMemo::~TDBMemo()
{
    m_table.DetachLink(this);
}

store::TField *TDBMemo::field() const
{
    // An inactive table gives no field, and LoadFromField then shows empty text.
    return m_table.Active() ? m_table.FindField(m_fieldName) : nullptr;
}

void TDBMemo::LoadFromField()
{
    store::TField *f = field();
    const std::string_view stored = f ? f->TextView() : std::string_view();
    if (stored.size() >= kLargeTextBytes) {
        showLarge(stored);
    } else {
        hideLarge();
        const QString text = memoToEditor(stored);
        // An unchanged text is not set again; m_loading keeps the two change handlers from
        // treating the load as an edit.
        if (text != toPlainText()) {
            m_loading = true;
            setPlainText(text);
            m_loading = false;
        }
    }
    // The editor's own undo must never bring back another card's text.
    const store::TqelRecord *record = m_table.Active() ? m_table.CurrentRecord() : nullptr;
    // The undo stacks are cleared only when a different record is loaded, so reloading the same
    // card keeps its history.
    if (record != m_loadedRecord) {
        document()->clearUndoRedoStacks();
        m_large->clearUndo();
        m_loadedRecord = record;
    }
    m_textModified = false;
}

void TDBMemo::forwardToLarge(QEvent *event)
{
    // An event the area leaves comes back to its parent, this editor: it goes no further.
    if (m_forwarding) {
        event->ignore();
        return;
    }
    m_forwarding = true;
    QApplication::sendEvent(m_large, event);
    m_forwarding = false;
}

bool TDBMemo::showsLargeText() const
{
    return !m_large->isHidden();
}

void TDBMemo::showLarge(std::string_view stored)
{
    // The text is copied into the area only when it differs or the area was hidden, with spare
    // capacity reserved as TLargeTextArea::Room gives it.
    if (!showsLargeText() || std::string_view(m_large->text()) != stored) {
        // Another text: the old one and its history go first (the steps would not fit it).
        m_large->clear();
        std::string text;
        text.reserve(stored.size() + TLargeTextArea::Room(stored.size()));
        text.append(stored);
        m_large->setText(std::move(text));
    }
    // The editor underneath is emptied under m_loading, so its change handlers neither mark an
    // edit nor start one.
    if (!document()->isEmpty()) {
        m_loading = true;
        setPlainText(QString());
        m_loading = false;
    }
    // On first showing, the area takes over the editor's accessible name, its full rectangle and,
    // if the editor had it, the focus.
    if (!showsLargeText()) {
        m_large->setAccessibleName(accessibleName());
        m_large->setGeometry(rect());
        m_large->show();
        m_large->raise();
        if (hasFocus()) {
            m_large->setFocus(Qt::OtherFocusReason);
        }
    }
}

void TDBMemo::hideLarge()
{
    if (!showsLargeText()) {
        return;
    }
    // Focus is read before hiding, so that an area that had the focus gives it back to the editor.
    const bool focused = m_large->hasFocus();
    m_large->hide();
    m_large->clear();
    if (focused) {
        setFocus(Qt::OtherFocusReason);
    }
}

void TDBMemo::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Keeps the overlay covering the whole editor after every resize.
    m_large->setGeometry(rect());
}

void TDBMemo::focusInEvent(QFocusEvent *event)
{
    // While the area is shown it takes the focus in place of the editor, with the same reason.
    if (showsLargeText()) {
        m_large->setFocus(event->reason());
        return;
    }
    QPlainTextEdit::focusInEvent(event);
}

void TDBMemo::stepFocus(bool next)
{
    // As Tab would from this memo: the next (or previous) control outside it that takes Tab.
    QWidget *w = this;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this) {
            return;
        }
        // Children such as the area, widgets of other windows, and hidden, disabled or non-Tab
        // widgets are skipped; coming back round to this editor ends the search with no change.
        if (isAncestorOf(w) || w->window() != window() || !w->isVisible() || !w->isEnabled() ||
            (w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) {
            continue;
        }
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

QString TDBMemo::text() const
{
    return showsLargeText() ? memoToEditor(m_large->text()) : toPlainText();
}

bool TDBMemo::canUndoEdit() const
{
    return showsLargeText() ? m_large->isUndoAvailable() : document()->isUndoAvailable();
}

bool TDBMemo::canRedoEdit() const
{
    return showsLargeText() ? m_large->isRedoAvailable() : document()->isRedoAvailable();
}

void TDBMemo::redoEdit()
{
    if (showsLargeText()) {
        m_large->redo();
    } else {
        redo();
    }
}

// Maps either the memo itself or its large-text area to the memo, so that a caller holding the
// focused widget reaches the memo in both cases; any other widget gives null.
TDBMemo *TDBMemo::owning(QObject *widget)
{
    if (auto *memo = qobject_cast<TDBMemo *>(widget)) {
        return memo;
    }
    if (auto *area = qobject_cast<TLargeTextArea *>(widget)) {
        return qobject_cast<TDBMemo *>(area->parentWidget());
    }
    return nullptr;
}

void TDBMemo::WriteToField()
{
    if (!m_textModified) {
        return;
    }
    store::TField *f = field();
    // Outside edit or insert the text is not written, yet the modified flag is still cleared
    // below.
    if (f && (m_table.State() == store::dsEdit || m_table.State() == store::dsInsert)) {
        if (showsLargeText()) {
            // The area's text is stored as it is, while the editor's text passes through
            // editorToMemo first.
            f->SetAsString(m_large->text());
        } else {
            f->SetAsString(editorToMemo(toPlainText()));
        }
    }
    m_textModified = false;
}

bool TDBMemo::InEditState() const
{
    const store::TDataSetState state = m_table.State();
    return state == store::dsEdit || state == store::dsInsert;
}

bool TDBMemo::BeginChange()
{
    if (InEditState()) {
        return true;
    }
    bool canEdit = true;
    // The OnEditing handler can refuse the edit by clearing canEdit.
    if (OnEditing) {
        OnEditing(*this, canEdit);
    }
    if (!canEdit || !field()) {
        return false;
    }
    m_table.Edit();
    // Edit() may leave the table in another state, so the state is checked again rather than
    // assumed.
    return m_table.State() == store::dsEdit || m_table.State() == store::dsInsert;
}

void TDBMemo::DataEvent(store::TDataEvent event, std::intptr_t info)
{
    switch (event) {
        case store::deUpdateRecord:
            WriteToField();
            break;
        case store::deFieldChange:
            // Another writer changed our field (for example a command): show it.
            if (reinterpret_cast<store::TField *>(info) == field() && !m_textModified) {
                LoadFromField();
            }
            break;
        case store::deDataSetChange:
        case store::deDataSetScroll:
            LoadFromField();
            break;
        case store::deUpdateState:
            // After a post or cancel, the editor shows what the field now holds.
            if (m_table.State() == store::dsBrowse || m_table.State() == store::dsInactive) {
                LoadFromField();
            }
            break;
        default:
            break;
    }
}

bool TDBMemo::GuardedBeginChange()
{
    // If the guard does not run the handler to its end, allowed stays false and the change is
    // refused.
    bool allowed = false;
    if (guard) {
        guard([&] {
            allowed = BeginChange();
        });
    } else {
        allowed = BeginChange();
    }
    return allowed;
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (showsLargeText()) {
        forwardToLarge(event);  // the editor underneath holds no text
        return;
    }
    // Read-only editing and keys that change nothing, such as moves and copying, need no edit to
    // start.
    if (isReadOnly() || !ChangesText(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (GuardedBeginChange()) {
        QPlainTextEdit::keyPressEvent(event);
    } else {
        // A refused key is accepted so that it goes no further and the text stays as it was.
        event->accept();
    }
}

void TDBMemo::inputMethodEvent(QInputMethodEvent *event)
{
    if (showsLargeText()) {
        forwardToLarge(event);
        return;
    }
    // A commit, or a replacement of text already there, changes the card; a preedit alone does
    // not.
    const bool changes = !event->commitString().isEmpty() || event->replacementLength() > 0;
    // A refused commit is accepted and dropped; a preedit alone still reaches the editor.
    if (changes && !isReadOnly() && !GuardedBeginChange()) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData *source)
{
    if (showsLargeText()) {
        // Only the plain text of the data reaches the area; the area's beginChange callback
        // decides whether the change is allowed.
        if (source->hasText()) {
            m_large->insertText(source->text().toStdString());
        }
        return;
    }
    if (GuardedBeginChange()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void TDBMemo::dropEvent(QDropEvent *event)
{
    if (showsLargeText()) {
        event->ignore();  // the area takes its own drops
        return;
    }
    if (GuardedBeginChange()) {
        QPlainTextEdit::dropEvent(event);
    } else {
        event->ignore();
    }
}

void TDBMemo::contextMenuEvent(QContextMenuEvent *event)
{
    // QPointer becomes null if the menu is deleted during exec, and deleting null is harmless.
    QPointer<QMenu> menu = createStandardContextMenu(event->pos());
    RouteMenuEdits(*menu);
    menu->exec(event->globalPos());
    delete menu;
}

void TDBMemo::RouteMenuEdits(QMenu &menu)
{
    // The editor's own items change the text behind the keystroke path's back: each is
    // reconnected so that it starts the edit first, or does nothing when that is refused.
    struct Route
    {
        const char *name;
        void (TDBMemo::*run)();
    };

    // The menu's standard actions are found by their object names.
    static const Route kRoutes[] = {
        {"edit-undo", &TDBMemo::undo},
        {"edit-redo", &TDBMemo::redo},
        {"edit-cut", &TDBMemo::cut},
        {"edit-paste", &TDBMemo::paste},
        {"edit-delete", &TDBMemo::deleteSelection},
    };
    for (QAction *action : menu.actions()) {
        for (const Route &route : kRoutes) {
            if (action->objectName() != QLatin1String(route.name)) {
                continue;
            }
            // Every earlier connection of triggered is dropped, so the action's own handler no
            // longer runs; only the guarded call replaces it.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this, run = route.run] {
                if (GuardedBeginChange()) {
                    (this->*run)();
                }
            });
        }
    }
}

void TDBMemo::deleteSelection()
{
    textCursor().removeSelectedText();
}

void TDBMemo::pasteText()
{
    // The area starts its own edit through its beginChange callback, while the editor first checks
    // that there is something to paste or cut, so no edit starts for nothing.
    if (showsLargeText()) {
        m_large->paste();
    } else if (canPaste() && GuardedBeginChange()) {
        paste();
    }
}

void TDBMemo::cutText()
{
    if (showsLargeText()) {
        m_large->cut();
    } else if (textCursor().hasSelection() && GuardedBeginChange()) {
        cut();
    }
}

void TDBMemo::copyText()
{
    // Copying never starts an edit.
    if (showsLargeText()) {
        m_large->copy();
    } else {
        copy();
    }
}

}  // namespace tessary::app
