/*
 * Implements the two dialog runners. The base runner chooses no file and hands out a progress
 * report that never cancels, while ModalDialogRunner shows Qt's modal dialogs. Each progress
 * report is owned by the caller through a unique_ptr, and its dialog lives exactly as long as the
 * report. Message boxes and progress dialogs carry the application title as their caption.
 */
#include "commands/dialog_runner.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>

namespace tessary::commands {

int ModalDialogRunner::run(QDialog &dialog)
{
    return dialog.exec();
}

void ModalDialogRunner::message(QWidget *parent, MessageKind kind, const QString &text)
{
    // Error maps to the critical icon and Information to no icon; either way the box has a single
    // OK button.
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QStringLiteral("Varnowe Tessary Pro"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // names and paths are shown as typed
    box.exec();
}

namespace {

class NoProgress : public ProgressReport
{
public:
    // Always true, so a task reporting here runs to its end and is never cancelled.
    bool setProgress(int) override { return true; }
};

// A window-modal progress dialog that shows itself once the task has taken a moment.
class ProgressDialog : public ProgressReport
{
public:
    ProgressDialog(QWidget *parent, const QString &label, int maximum)
        : m_dialog(label, QStringLiteral("Cancel"), 0, maximum, parent)
    {
        m_dialog.setWindowTitle(QStringLiteral("Varnowe Tessary Pro"));
        m_dialog.setWindowModality(Qt::WindowModal);
        // Qt shows the dialog only once the task is expected to run longer than 500 ms, so short
        // tasks never flash a window.
        m_dialog.setMinimumDuration(500);
        // With auto close and auto reset off, reaching the maximum neither hides nor resets the
        // dialog. It stays until the report is destroyed, and wasCanceled stays readable.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setAccessibleName(label);
    }

    // Setting the value of a modal progress dialog also lets the user's events through.
    bool setProgress(int done) override
    {
        m_dialog.setValue(done);
        // Once the user has cancelled, this and every later call return false.
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

}  // namespace

QString DialogRunner::fileName(
    QWidget *, FileDialogKind, const QString &, const QString &, QString *)
{
    // The empty text reads to callers as a cancelled dialog.
    return {};
}

std::unique_ptr<ProgressReport> DialogRunner::progress(QWidget *, const QString &, int)
{
    return std::make_unique<NoProgress>();
}

QString ModalDialogRunner::fileName(QWidget *parent,
                                    FileDialogKind kind,
                                    const QString &caption,
                                    const QString &filters,
                                    QString *selectedFilter)
{
    // No starting directory is passed, so Qt picks its default.
    return kind == FileDialogKind::Open
               ? QFileDialog::getOpenFileName(parent, caption, {}, filters, selectedFilter)
               : QFileDialog::getSaveFileName(parent, caption, {}, filters, selectedFilter);
}

std::unique_ptr<ProgressReport> ModalDialogRunner::progress(QWidget *parent,
                                                            const QString &label,
                                                            int maximum)
{
    return std::make_unique<ProgressDialog>(parent, label, maximum);
}

}  // namespace tessary::commands
