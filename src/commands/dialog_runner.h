// The one seam through which every modal question and message goes: production shows them
// modally; tests answer the dialogs and read the messages without a person.
#pragma once

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace tessary::commands {

enum class MessageKind { Information, Error };

enum class FileDialogKind { Open, Save };

// A long task's progress as the user sees it.
class ProgressReport
{
public:
    virtual ~ProgressReport() = default;
    // Shows `done` out of the maximum; false once the user has asked to cancel.
    virtual bool setProgress(int done) = 0;
};

class DialogRunner
{
public:
    virtual ~DialogRunner() = default;
    // Shows the dialog modally and returns its result code.
    virtual int run(QDialog &dialog) = 0;
    // A message box with one OK button and the application title as its caption.
    virtual void message(QWidget *parent, MessageKind kind, const QString &text) = 0;
    // The desktop's file dialog. `filters` as QFileDialog takes them ("CSV files (*.csv);;...");
    // `selectedFilter` names the filter shown first and returns the one chosen. Returns the
    // chosen path, or an empty text when the user cancelled. Unless a runner answers it, no
    // file is chosen.
    virtual QString fileName(QWidget *parent,
                             FileDialogKind kind,
                             const QString &caption,
                             const QString &filters,
                             QString *selectedFilter);
    // A progress dialog with a Cancel button for a task of `maximum` steps, shown while the
    // report lives. Unless a runner shows one, progress is not shown and never cancelled.
    virtual std::unique_ptr<ProgressReport> progress(QWidget *parent,
                                                     const QString &label,
                                                     int maximum);
};

// The production runner: QDialog::exec and QMessageBox.
class ModalDialogRunner : public DialogRunner
{
public:
    int run(QDialog &dialog) override;
    void message(QWidget *parent, MessageKind kind, const QString &text) override;
    QString fileName(QWidget *parent,
                     FileDialogKind kind,
                     const QString &caption,
                     const QString &filters,
                     QString *selectedFilter) override;
    std::unique_ptr<ProgressReport> progress(QWidget *parent,
                                             const QString &label,
                                             int maximum) override;
};

}  // namespace tessary::commands
