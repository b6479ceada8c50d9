#include "app/dialogs.h"

#include "app/error_box.h"
#include "commands/card_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessary::app {

using commands::ResultButton;
using commands::SetUpFixedDialog;

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QStringLiteral("About Varnowe Tessary Pro"));
    setFixedSize(526, 387);
    lblVersion = new QLabel(QStringLiteral("Varnowe Tessary X.XX"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(24, 58, 297, 20);
    lblVersion->setAlignment(Qt::AlignCenter);
    QFont font = lblVersion->font();
    font.setBold(true);
    lblVersion->setFont(font);
    Button1 = ResultButton(this, QStringLiteral("OK"), "Button1", mrOk);
    Button1->setGeometry(376, 49, 113, 25);
    Button1->setDefault(true);
}

TfrmClose::TfrmClose(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QString::fromLatin1(kApplicationTitle));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("This file has changed."), this));
    layout->addWidget(new QLabel(QStringLiteral("Do you want to save the changes?"), this));
    auto *buttons = new QHBoxLayout;
    btnYes = ResultButton(this, QStringLiteral("&Yes"), "btnYes", mrYes);
    btnNo = ResultButton(this, QStringLiteral("&No"), "btnNo", mrNo);
    btnCancel = ResultButton(this, QStringLiteral("&Cancel"), "btnCancel", mrCancel);
    for (QPushButton *b : {btnYes, btnNo, btnCancel}) {
        b->setAutoDefault(true);  // Enter presses the focused button
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    setTabOrder(btnYes, btnNo);
    setTabOrder(btnNo, btnCancel);
    setFixedSize(sizeHint());
}

void TfrmClose::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    btnYes->setFocus();
}

TfrmDlgYesNo::TfrmDlgYesNo(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QString::fromLatin1(kApplicationTitle));
    setFixedSize(752, 153);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Label1->move(32, 24);
    Label2->move(32, 48);
    Label3->move(32, 72);
    for (QLabel *l : {Label1, Label2, Label3}) {
        l->setMinimumWidth(700);
    }
    btnYes = ResultButton(this, QStringLiteral("&Yes"), "btnYes", mrYes);
    btnNo = ResultButton(this, QStringLiteral("&No"), "btnNo", mrNo);
    btnYes->setGeometry(51, 108, 60, 25);
    btnNo->setGeometry(130, 108, 60, 25);
    btnYes->setDefault(true);
    btnNo->setAutoDefault(true);
    setTabOrder(btnYes, btnNo);
}

}  // namespace tessary::app
