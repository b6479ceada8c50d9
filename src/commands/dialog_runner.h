// The one seam through which every modal question and message goes: production shows them
// modally; tests answer the dialogs and read the messages without a person.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace tessary::commands {

enum class MessageKind { Information, Error };

class DialogRunner
{
public:
    virtual ~DialogRunner() = default;
    // Shows the dialog modally and returns its result code.
    virtual int run(QDialog &dialog) = 0;
    // A message box with one OK button and the application title as its caption.
    virtual void message(QWidget *parent, MessageKind kind, const QString &text) = 0;
};

// The production runner: QDialog::exec and QMessageBox.
class ModalDialogRunner : public DialogRunner
{
public:
    int run(QDialog &dialog) override;
    void message(QWidget *parent, MessageKind kind, const QString &text) override;
};

}  // namespace tessary::commands
