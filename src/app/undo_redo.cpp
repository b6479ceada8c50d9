// The window's Undo and Redo: the card history, its two ribbon buttons with their hints, and the
// keys. Inside a text area that is being edited, Ctrl+Z and Ctrl+Shift+Z belong to the editor's
// own undo; everywhere else (and once the edit is posted) they undo and redo card steps.
#include "app/db_memo.h"
#include "app/large_text_area.h"
#include "app/exchange_commands.h"
#include "app/icons.h"
#include "app/main_window.h"
#include "app/ribbon.h"

#include <QKeyEvent>
#include <QTextDocument>
#include <QToolButton>

namespace tessary::app {

namespace {

bool isUndoKey(const QKeyEvent &key)
{
    return key.matches(QKeySequence::Undo) ||
           QKeySequence(key.keyCombination()) == QKeySequence(Qt::CTRL | Qt::Key_Z);
}

bool isRedoKey(const QKeyEvent &key)
{
    const QKeySequence pressed(key.keyCombination());
    return key.matches(QKeySequence::Redo) ||
           pressed == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) ||
           pressed == QKeySequence(Qt::CTRL | Qt::Key_Y);
}

// Decides, for a text area, who gets Ctrl+Z and the redo keys: the editor while the card is
// being edited and it has something of its own to take back, the window's card steps otherwise.
class EditorUndoKeys : public QObject
{
public:
    EditorUndoKeys(store::TqelMemTable &table, QObject *parent)
        : QObject(parent)
        , m_table(table)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) {
            return false;
        }
        TDBMemo *memo = TDBMemo::owning(watched);
        auto *key = static_cast<QKeyEvent *>(event);
        const bool undo = isUndoKey(*key);
        const bool redo = !undo && isRedoKey(*key);
        if (!memo || (!undo && !redo)) {
            return false;
        }
        const bool editing =
            !memo->isReadOnly() &&
            (m_table.State() == store::dsEdit || m_table.State() == store::dsInsert) &&
            (undo ? memo->canUndoEdit() : memo->canRedoEdit());
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepted: the key goes to the editor; ignored: the window's shortcut takes it.
            key->setAccepted(editing);
            return true;
        }
        if (!editing) {
            return true;  // nothing of the editor's own to take back: the key changes nothing
        }
        if (redo && !key->matches(QKeySequence::Redo)) {
            memo->redoEdit();  // a redo key the editor does not know by itself
            return true;
        }
        return false;
    }

private:
    store::TqelMemTable &m_table;
};

// A hint holds a card's name: it must show as typed, never as markup.
QString plainHint(const QString &hint)
{
    if (!Qt::mightBeRichText(hint)) {
        return hint;
    }
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(hint.toHtmlEscaped());
}

}  // namespace

void TfrmMain::setupUndoRedo(RibbonTab *home)
{
    history = std::make_unique<commands::TCardHistory>(
        commands::CardHistoryHost{qelCards, *pnlSearch,
                                  [this](const QString &text) {
                                      dialogs().message(this, MessageKind::Information, text);
                                  },
                                  [this] {
                                      UpdateCommandStates();
                                  },
                                  [this] {
                                      DataChanged = true;
                                  },
                                  [this] {
                                      UpdateUndoStates();
                                  }});

    RibbonGroup *group = home->addGroup(QStringLiteral("Undo"));
    auto add = [&](const char *caption, const char *icon, const char *keyTip,
                   const QKeySequence &shortcut) {
        RibbonItem item;
        item.caption = QString::fromLatin1(caption);
        item.hint = item.caption;
        item.icon = ThemedIcon(QString::fromLatin1(icon));
        item.objectName = QStringLiteral("btn") + item.caption;
        item.keyTip = QString::fromLatin1(keyTip);
        item.shortcut = shortcut;
        return group->addSmallButton(item)->defaultAction();
    };
    btnUndo = add("Undo", "edit-undo", "Z", QKeySequence(Qt::CTRL | Qt::Key_Z));
    btnRedo = add("Redo", "edit-redo", "Y", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    btnRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction *a : {btnUndo, btnRedo}) {
        a->setShortcutContext(Qt::WindowShortcut);
    }
    connect(btnUndo, &QAction::triggered, this, [this] {
        guarded([this] {
            history->Undo();
        });
    });
    connect(btnRedo, &QAction::triggered, this, [this] {
        guarded([this] {
            history->Redo();
        });
    });

    auto *keys = new EditorUndoKeys(qelCards, this);
    for (TDBMemo *memo : {memMailing_Address, memText}) {
        memo->installEventFilter(keys);
        memo->largeArea()->installEventFilter(keys);
    }
    UpdateUndoStates();
}

void TfrmMain::UpdateUndoStates()
{
    if (!history || !btnUndo || !btnRedo || Saving()) {
        return;  // during a save on the second thread its end decides the buttons
    }
    btnUndo->setEnabled(history->CanUndo());
    btnUndo->setToolTip(plainHint(history->UndoHint()));
    btnRedo->setEnabled(history->CanRedo());
    btnRedo->setToolTip(plainHint(history->RedoHint()));
}

void TfrmMain::ImportAsOneStep()
{
    const commands::TCardHistory::Group step(*history, commands::StepKind::Import,
                                             QStringLiteral("Import"));
    exchange->ImportClick();
}

}  // namespace tessary::app
