#include "app/db_memo.h"

#include "app/qt_text.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

namespace tessary::app {

namespace {

// Keys that change the text of an editable plain-text editor.
bool ChangesText(QKeyEvent *event)
{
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
            return !(event->modifiers() & Qt::ControlModifier);
        default:
            break;
    }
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
    m_table.AttachLink(this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) {
            m_textModified = true;
        }
    });
    // The last net: a change that came by a route not checked beforehand (the text dragged
    // out of the editor and dropped elsewhere) still starts the edit, or is taken back.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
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
    return m_table.Active() ? m_table.FindField(m_fieldName) : nullptr;
}

void TDBMemo::LoadFromField()
{
    store::TField *f = field();
    const QString text = f ? memoToEditor(f->TextView()) : QString();
    if (text != toPlainText()) {
        m_loading = true;
        setPlainText(text);
        m_loading = false;
    }
    // The editor's own undo must never bring back another card's text.
    const store::TqelRecord *record = m_table.Active() ? m_table.CurrentRecord() : nullptr;
    if (record != m_loadedRecord) {
        document()->clearUndoRedoStacks();
        m_loadedRecord = record;
    }
    m_textModified = false;
}

void TDBMemo::WriteToField()
{
    if (!m_textModified) {
        return;
    }
    store::TField *f = field();
    if (f && (m_table.State() == store::dsEdit || m_table.State() == store::dsInsert)) {
        f->SetAsString(editorToMemo(toPlainText()));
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
    if (OnEditing) {
        OnEditing(*this, canEdit);
    }
    if (!canEdit || !field()) {
        return false;
    }
    m_table.Edit();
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
    if (isReadOnly() || !ChangesText(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (GuardedBeginChange()) {
        QPlainTextEdit::keyPressEvent(event);
    } else {
        event->accept();
    }
}

void TDBMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // A commit, or a replacement of text already there, changes the card; a preedit alone does
    // not.
    const bool changes = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (changes && !isReadOnly() && !GuardedBeginChange()) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData *source)
{
    if (GuardedBeginChange()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void TDBMemo::dropEvent(QDropEvent *event)
{
    if (GuardedBeginChange()) {
        QPlainTextEdit::dropEvent(event);
    } else {
        event->ignore();
    }
}

void TDBMemo::contextMenuEvent(QContextMenuEvent *event)
{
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
    if (canPaste() && GuardedBeginChange()) {
        paste();
    }
}

void TDBMemo::cutText()
{
    if (textCursor().hasSelection() && GuardedBeginChange()) {
        cut();
    }
}

}  // namespace tessary::app
