// The main window: ribbon, search panel, the two text areas bound to the current card, the
// sorted card list and the status bar; the start-up sequence, saving with a backup, recovery
// from the backup and the close prompt.
#pragma once

#include "app/ui_context.h"
#include "commands/card_commands.h"
#include "commands/card_history.h"
#include "file/stream_format.h"
#include "store/memtable.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>

class QComboBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QToolButton;

namespace tessary::print {
class TDymoCommands;
}

namespace tessary::file {
class TDataFileLock;
}

namespace tessary::app {

class Ribbon;
class RibbonTab;
class TExchangeCommands;
class TCardGrid;
class TDBMemo;
class BackgroundSave;
class TfrmAbout;
class TfrmClose;
class TfrmDlgYesNo;
class KeyIndicators;

class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(AppContext context, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The start-up sequence (label probe, settings, first run or load with recovery, command
    // states, font controls). Runs once, right after construction.
    void FormCreate();
    // Creates the dialogs in their order: Name, Confirm, Close, YesNo, About.
    void CreateDialogs();

    // True when start-up asked the program to end (no close handling then).
    bool TerminateRequested() const { return m_terminate; }

    // The end of a run that cannot ask (a second signal, a session that allows no interaction):
    // the settings are written when they can be, unsaved cards go to the recovery file, and the
    // window then closes without the close handling. Reports nothing.
    void EndWithoutQuestion();
    // The session manager's commit request: with `canAsk`, the close handling as the close box
    // runs it; true when the session may end (the changes were saved or given up), false to ask
    // it to cancel. Without `canAsk`, EndWithoutQuestion, and true. Until the next change, a
    // later close then runs no close handling.
    bool CommitSession(bool canAsk);

    // ---- State shared with the commands ----
    store::TqelMemTable qelCards{"qelCards"};
    file::TqelBinaryStreamFormat qelIO_Control;
    bool DataChanged = false;
    bool FirstRun = false;
    std::string DataFileName;
    std::string HelpFileName;

    bool HasUnsavedChanges() const;
    // The table has just entered the edit or the insert state: there are unsaved changes.
    void qelCardsAfterEdit(store::TDataSet &dataSet);
    void qelCardsAfterInsert(store::TDataSet &dataSet);
    void UpdateCommandStates();
    void SyncFontControls();
    void SaveDataFile();
    void LoadDataFileAtStartup();
    void LoadSettings();
    void SaveSettings();

    // ---- Command handlers ----
    // Saves; a long table is saved on a second thread while the window goes on answering
    // (BackgroundSave), and the save's failure is shown when it has ended.
    void btnSaveClick();

    // True while a save runs on the second thread.
    bool Saving() const { return m_save != nullptr; }

    // Waits for a save on the second thread to end, gives the window back its commands, searches
    // a text typed meanwhile and shows the save's failure. Nothing when none runs.
    void FinishBackgroundSave();
    void btnPrintClick();
    void btnHelpClick();
    // What Help opens: HelpFileName when that file exists, else the installed guide
    // (AppContext::helpFile) when it exists, else HelpFileName.
    std::string HelpTarget() const;
    void dxBarLargeButton8Click();  // About
    void btnStayOnTopClick();
    void comboFontChange();
    void comboColorChange();
    void comboSizeChange();
    void dxBarLargeButton2Click();  // Paste
    void btnCutClick();
    void dxBarButton1Click();  // Copy
    void memTextEditing(TDBMemo &sender, bool &canEdit);

    // ---- Controls ----
    Ribbon *dxRibbon1 = nullptr;
    commands::TSearchPanel *pnlSearch = nullptr;
    QSplitter *cxSplitter2 = nullptr;
    QSplitter *cxSplitter1 = nullptr;
    TDBMemo *memMailing_Address = nullptr;
    TDBMemo *memText = nullptr;
    TCardGrid *gridNames = nullptr;
    QAction *btnSave = nullptr;
    QAction *btnPrint = nullptr;
    QAction *btnNew = nullptr;
    QAction *btnDelete = nullptr;
    QAction *btnRename = nullptr;
    QAction *btnFind = nullptr;
    QAction *btnDymoPrint = nullptr;
    QAction *btnDymoPrint_All = nullptr;
    QAction *btnPaste = nullptr;
    QAction *btnCut = nullptr;
    QAction *btnCopy = nullptr;
    QAction *btnHelp = nullptr;
    QAction *btnAbout = nullptr;
    QAction *btnUndo = nullptr;
    QAction *btnRedo = nullptr;
    QFontComboBox *comboFont = nullptr;
    QComboBox *comboColor = nullptr;
    QComboBox *comboSize = nullptr;
    QPushButton *btnStayOnTop = nullptr;
    QLabel *lblCaps = nullptr;
    QLabel *lblNum = nullptr;
    QLabel *lblScroll = nullptr;

    std::unique_ptr<commands::TCardCommands> cards;
    // Undo and Redo of the card steps since the start.
    std::unique_ptr<commands::TCardHistory> history;
    // Import... and Export... of the application menu.
    std::unique_ptr<TExchangeCommands> exchange;
    QAction *btnImport = nullptr;
    QAction *btnExport = nullptr;
    std::unique_ptr<commands::TfrmName> frmName;
    std::unique_ptr<commands::TfrmConfirm> frmConfirm;
    std::unique_ptr<TfrmClose> frmClose;
    std::unique_ptr<TfrmDlgYesNo> frmDlgYesNo;
    std::unique_ptr<TfrmAbout> frmAbout;

    // Print Card, Print All Cards and the label-software probe.
    std::unique_ptr<print::TDymoCommands> dymo;

    // Hooks for the printing layer: the card report and the label commands.
    std::function<void()> OnPrint;
    std::function<void()> OnDymoPrint;
    std::function<void()> OnDymoPrintAll;
    void SetLabelCommandsEnabled(bool enabled);

    // Runs a handler inside the error guard, then lets the title follow the unsaved changes.
    void guarded(const std::function<void()> &handler);
    // Marks the title with an asterisk exactly while HasUnsavedChanges() is true.
    void refreshTitle();

    DialogRunner &dialogs() { return *m_context.dialogs; }

    const AppContext &context() const { return m_context; }

    std::int32_t notesColor() const { return m_notesColor; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void setupRibbon();
    void setupCentral();
    void setupStatusBar();
    void setupShortcuts();
    void setupPrinting();
    // Undo and Redo (undo_redo.cpp): the history, the ribbon group, the keys.
    void setupUndoRedo(RibbonTab *home);
    void UpdateUndoStates();
    // Import... as one step of Undo.
    void ImportAsOneStep();
    void setupExchange();
    void OfferBackup(const QString &reason);
    bool LockDataFile();
    void OfferRecovery();
    void RemoveRecoveryFile();
    void EndProgram();
    void ApplyNotesFont(const QString &family, std::int32_t color, int size);
    void FormClose(bool &accept);

    void fitOuterSize();
    std::string configFileName() const;

    AppContext m_context;
    QSize m_outerSize;              // the stored outer size, applied once the frame is known
    std::int32_t m_notesColor = 0;  // 0x00BBGGRR
    bool m_terminate = false;
    KeyIndicators *m_keys = nullptr;
    // Held from start-up to the end of the run, so no other program writes the data file.
    std::unique_ptr<file::TDataFileLock> m_dataLock;
    bool m_sessionCommitted = false;  // a commit request was answered; cleared by a change
    std::unique_ptr<BackgroundSave> m_save;
    QPointer<QWidget> m_saveFocus;  // the focus when the save began, given back after it
};

}  // namespace tessary::app
