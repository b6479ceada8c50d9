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

void fixedDialog(QDialog *dialog, const QString &caption)
{
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    dialog->setModal(true);
}

QPushButton *button(QDialog *dialog, const QString &caption, const char *name)
{
    auto *b = new QPushButton(caption, dialog);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return b;
}

}  // namespace

QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32) ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

TfrmName::TfrmName(QWidget *parent) : QDialog(parent)
{
    fixedDialog(this, QStringLiteral("Name"));
    auto *layout = new QVBoxLayout(this);
    edtNew = new QLineEdit(this);
    edtNew->setObjectName(QStringLiteral("edtNew"));
    edtNew->setAccessibleName(QStringLiteral("Card Name"));
    edtNew->setMaxLength(49);
    edtNew->setMinimumWidth(260);
    layout->addWidget(edtNew);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = button(this, QStringLiteral("&OK"), "OKBtn");
    CancelBtn = button(this, QStringLiteral("&Cancel"), "CancelBtn");
    OKBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kResultCancel); });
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

TfrmConfirm::TfrmConfirm(QWidget *parent) : QDialog(parent)
{
    fixedDialog(this, QStringLiteral("Varnowe Tessary Pro"));
    auto *layout = new QVBoxLayout(this);
    lblConfirm = new QLabel(this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    layout->addWidget(lblConfirm);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdYes = button(this, QStringLiteral("&Yes"), "cmdYes");
    cmdNo = button(this, QStringLiteral("&No"), "cmdNo");
    cmdYes->setDefault(true);
    buttons->addWidget(cmdYes);
    buttons->addWidget(cmdNo);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(cmdYes, &QPushButton::clicked, this, [this] { done(kResultOk); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    setFixedSize(420, 110);
}

}  // namespace tessary::commands
