// A plain-text editor bound to one memo field of the card table through a data link. The first
// change asks the editing guard and puts the card into the edit state; the text reaches the
// field when the table asks the views for their pending input ("update record").
#pragma once

#include "store/dataset.h"
#include "store/memtable.h"

#include <QPlainTextEdit>

#include <functional>
#include <string>

namespace tessary::app {

class TDBMemo : public QPlainTextEdit, private store::TDataLink
{
    Q_OBJECT

public:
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
    // Clipboard operations that change the card like typing does.
    void pasteText();
    void cutText();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;

private:
    void DataEvent(store::TDataEvent event, std::intptr_t info) override;
    void WriteToField();
    store::TField *field() const;

    store::TqelMemTable &m_table;
    std::string m_fieldName;
    bool m_loading = false;
    bool m_textModified = false;
};

}  // namespace tessary::app
