#include "app/dialogs.h"

#include "app/error_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessary::app {

namespace {

QPushButton *resultButton(QDialog *dialog, const QString &caption, int result)
{
    auto *button = new QPushButton(caption, dialog);
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, result] {
        dialog->done(result);
    });
    return button;
}

void fixedDialog(QDialog *dialog, const QString &caption)
{
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setModal(true);
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    fixedDialog(this, QStringLiteral("About Varnowe Tessary Pro"));
    setFixedSize(526, 387);
    lblVersion = new QLabel(QStringLiteral("Varnowe Tessary X.XX"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(24, 58, 297, 20);
    lblVersion->setAlignment(Qt::AlignCenter);
    QFont font = lblVersion->font();
    font.setBold(true);
    lblVersion->setFont(font);
    Button1 = resultButton(this, QStringLiteral("OK"), mrOk);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(376, 49, 113, 25);
    Button1->setDefault(true);
}

TfrmClose::TfrmClose(QWidget *parent)
    : QDialog(parent)
{
    fixedDialog(this, QString::fromLatin1(kApplicationTitle));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("This file has changed."), this));
    layout->addWidget(new QLabel(QStringLiteral("Do you want to save the changes?"), this));
    auto *buttons = new QHBoxLayout;
    btnYes = resultButton(this, QStringLiteral("&Yes"), mrYes);
    btnNo = resultButton(this, QStringLiteral("&No"), mrNo);
    btnCancel = resultButton(this, QStringLiteral("&Cancel"), mrCancel);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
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
    fixedDialog(this, QString::fromLatin1(kApplicationTitle));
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
    btnYes = resultButton(this, QStringLiteral("&Yes"), mrYes);
    btnNo = resultButton(this, QStringLiteral("&No"), mrNo);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnYes->setGeometry(51, 108, 60, 25);
    btnNo->setGeometry(130, 108, 60, 25);
    btnYes->setDefault(true);
    btnNo->setAutoDefault(true);
    setTabOrder(btnYes, btnNo);
}

}  // namespace tessary::app
