#include "commands/dialog_runner.h"

#include <QDialog>
#include <QMessageBox>

namespace tessary::commands {

int ModalDialogRunner::run(QDialog &dialog)
{
    return dialog.exec();
}

void ModalDialogRunner::message(QWidget *parent, MessageKind kind, const QString &text)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QStringLiteral("Varnowe Tessary Pro"), text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace tessary::commands
