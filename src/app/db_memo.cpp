#include "app/db_memo.h"

#include "app/qt_text.h"

#include <QKeyEvent>
#include <QMimeData>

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
        case Qt::Key_Tab:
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
    setTabChangesFocus(false);
    m_table.AttachLink(this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) {
            m_textModified = true;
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

bool TDBMemo::BeginChange()
{
    const store::TDataSetState state = m_table.State();
    if (state == store::dsEdit || state == store::dsInsert) {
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

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly() || !ChangesText(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    bool allowed = false;
    if (guard) {
        guard([&] {
            allowed = BeginChange();
        });
    } else {
        allowed = BeginChange();
    }
    if (allowed) {
        QPlainTextEdit::keyPressEvent(event);
    } else {
        event->accept();
    }
}

void TDBMemo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !BeginChange()) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TDBMemo::insertFromMimeData(const QMimeData *source)
{
    if (BeginChange()) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

void TDBMemo::dropEvent(QDropEvent *event)
{
    if (BeginChange()) {
        QPlainTextEdit::dropEvent(event);
    }
}

void TDBMemo::pasteText()
{
    if (canPaste() && BeginChange()) {
        paste();
    }
}

void TDBMemo::cutText()
{
    if (textCursor().hasSelection() && BeginChange()) {
        cut();
    }
}

}  // namespace tessary::app
