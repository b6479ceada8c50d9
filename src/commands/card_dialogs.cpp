/*
 * Builds the two modal dialogs the card commands use, plus helpers they share. SetUpFixedDialog
 * and ResultButton give each dialog its title bar and buttons wired to close with a result code;
 * Escape and the close box give 2 through reject. The Name dialog trims its text and asks its
 * Validate callback before closing with 1, and keeps the text box's length limit tied to the
 * longest of 49 and the name it was given. The confirmation dialog sizes itself to its question,
 * wrapping it by hand with SetPlainTextWrapped within MaxDialogWidth.
 */
#include "commands/card_dialogs.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary::commands {

namespace {

// These must match the values callers compare against; kResultCancel is the same 2 the dialogs'
// reject uses.
constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
// One fewer than the 50 characters a card name holds.
constexpr int kTypedNameLength = 49;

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
    // The caption without its mnemonic marker: "&OK" is read as "OK".
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    // A result of 0 connects nothing, leaving the click to a handler of the caller's own, as the
    // Name dialog's OK does.
    if (result != 0) {
        QObject::connect(b, &QPushButton::clicked, dialog, [dialog, result] {
            dialog->done(result);
        });
    }
    return b;
}

void SetPlainTextWrapped(QLabel *label, const QString &text, int maxWidth)
{
    label->setTextFormat(Qt::PlainText);
    // Word wrap is off so the label shows exactly the lines built here and does not wrap them
    // again at its own width.
    label->setWordWrap(false);
    const QFontMetrics metrics(label->font());
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // Each paragraph that fits is kept as one line; only longer ones go through the text
        // layout.
        if (metrics.horizontalAdvance(paragraph) <= maxWidth) {
            lines.append(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(maxWidth);
            // The blank a line was broken at stays at its end, where it shows nothing.
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    label->setText(lines.join(QLatin1Char('\n')));
}

int MaxDialogWidth(const QWidget *dialog)
{
    const QWidget *anchor = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    const QScreen *screen = anchor->screen();
    constexpr int kFrameRoom = 16;
    // Leaves 16 pixels for the frame: a 1920-pixel-wide available area gives 1904. It is never
    // below 1, and without a screen the limit is 65536.
    return screen ? std::max(1, screen->availableGeometry().width() - kFrameRoom) : 1 << 16;
}

QString TrimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code 32 and below covers the blank, tab, line breaks and other control characters: "  Ann\t"
    // gives "Ann", and an all-blank text gives an empty string.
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
    edtNew->setMaxLength(kTypedNameLength);
    edtNew->setMinimumWidth(260);
    layout->addWidget(edtNew);
    // A longer name put in whole by setName shrinks the limit back as the user shortens it.
    connect(edtNew, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Example: setName with a 50-character name sets the limit to 50; deleting one character
        // leaves 49, so the limit drops to 49 and cannot be typed back up to 50.
        edtNew->setMaxLength(std::max<int>(kTypedNameLength, static_cast<int>(text.size())));
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Result 0: OK does not close by itself; OKBtnClick closes only after validation succeeds.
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

void TfrmName::setName(const QString &name)
{
    edtNew->setMaxLength(std::max<int>(kTypedNameLength, static_cast<int>(name.size())));
    edtNew->setText(name);
}

void TfrmName::OKBtnClick()
{
    const QString trimmed = TrimControls(edtNew->text());
    // The trimmed text is put back in the box, so when validation refuses it the user sees what
    // was checked.
    edtNew->setText(trimmed);
    if (!Validate || Validate(trimmed)) {
        done(kResultOk);
    }
}

void TfrmName::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edtNew->setFocus();
    // Selecting all makes the first keystroke replace the name, both on show and on each return to
    // the dialog below.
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
    lblConfirm->setTextFormat(Qt::PlainText);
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
    setFixedSize(kMinWidth, kMinHeight);
}

void TfrmConfirm::setQuestion(const QString &question)
{
    const QMargins margins = layout()->contentsMargins();
    // The label may use the screen-limited width less the layout's side margins, so the wrapped
    // text fits inside the dialog.
    SetPlainTextWrapped(lblConfirm, question,
                        MaxDialogWidth(this) - margins.left() - margins.right());
    layout()->invalidate();
    // The layout is recomputed for the new text first; the size is then never below the minimum,
    // and grows to fit the whole question.
    setFixedSize(layout()->sizeHint().expandedTo(QSize(kMinWidth, kMinHeight)));
    layout()->activate();
}

}  // namespace tessary::commands
