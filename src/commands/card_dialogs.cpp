#include "commands/card_dialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessary::commands {

namespace {

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;

}  // namespace

void SetUpFixedDialog(QDialog *dialog, const QString &caption)
{
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setModal(true);
}

QPushButton *ResultButton(QDialog *dialog, const QString &caption, const char *name, int result)
{
    auto *b = new QPushButton(caption, dialog);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    if (result != 0) {
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, result] {
            dialog->done(result);
        });
    }
    return b;
}

QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

TfrmName::TfrmName(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QStringLiteral("Name"));
    auto *layout = new QVBoxLayout(this);
    edtNew = new QLineEdit(this);
    edtNew->setObjectName(QStringLiteral("edtNew"));
    edtNew->setAccessibleName(QStringLiteral("Card Name"));
    edtNew->setMaxLength(49);
    edtNew->setMinimumWidth(260);
    layout->addWidget(edtNew);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = ResultButton(this, QStringLiteral("&OK"), "OKBtn", 0);
    CancelBtn = ResultButton(this, QStringLiteral("&Cancel"), "CancelBtn", kResultCancel);
    OKBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
    });
    setFixedSize(sizeHint());
}

void TfrmName::OKBtnClick()
{
    const QString trimmed = TrimControls(edtNew->text());
    edtNew->setText(trimmed);
    if (!Validate || Validate(trimmed)) {
        done(kResultOk);
    }
}

void TfrmName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtNew->setFocus();
    edtNew->selectAll();
}

void TfrmName::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        edtNew->setFocus();
        edtNew->selectAll();
    }
}

TfrmConfirm::TfrmConfirm(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QStringLiteral("Varnowe Tessary Pro"));
    auto *layout = new QVBoxLayout(this);
    lblConfirm = new QLabel(this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    layout->addWidget(lblConfirm);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdYes = ResultButton(this, QStringLiteral("&Yes"), "cmdYes", kResultOk);
    cmdNo = ResultButton(this, QStringLiteral("&No"), "cmdNo", kResultCancel);
    cmdYes->setDefault(true);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedSize(420, 110);
}

}  // namespace tessary::commands
