/*
 * Builds the main window's three fixed-size dialogs on the helpers from card_dialogs.h. Each
 * dialog gets its title and fixed frame from SetUpFixedDialog, buttons from ResultButton that end
 * it with the given DialogResult, and labels from PlainLabel. The About box is placed by absolute
 * geometry and shrinks its client area once the window frame is known. The close question is built
 * with layouts and fixed at their size hint. The Yes/No dialog positions its three lines by hand
 * in setLines; the constructor calls setLines with empty lines, and it can be called again with
 * the real text.
 */
#include "app/dialogs.h"

#include "app/error_box.h"
#include "commands/card_dialogs.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary::app {

using commands::MaxDialogWidth;
using commands::ResultButton;
using commands::SetPlainTextWrapped;
using commands::SetUpFixedDialog;

namespace {

// Plain text format shows a message that looks like rich text exactly as written instead of
// rendering it.
QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QStringLiteral("About Varnowe Tessary Pro"));
    // Fixed at the outer size for now; fitOuterSize later takes the frame off it once the frame is
    // known.
    setFixedSize(kOuterWidth, kOuterHeight);
    lblVersion = PlainLabel(QStringLiteral("Varnowe Tessary X.XX"), this);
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

void TfrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A zero timer runs the fit after the show event has finished, when the window manager has had
    // a chance to set up the frame.
    QTimer::singleShot(0, this, [this] {
        fitOuterSize();
    });
}

void TfrmAbout::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    fitOuterSize();  // the window manager reports the frame with a move
}

void TfrmAbout::fitOuterSize()
{
    // Before the frame is known, both sizes are equal, so frame is 0 and client equals the current
    // size. With a frame 10 wider and 32 taller than the client, the client becomes 516 by 355.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize client = QSize(kOuterWidth, kOuterHeight) - frame;
    // isValid rejects a negative client size. The comparison skips setFixedSize on every later
    // move once the size already fits.
    if (client != size() && client.isValid()) {
        setFixedSize(client);
    }
}

TfrmClose::TfrmClose(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QString::fromLatin1(kApplicationTitle));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel(QStringLiteral("This file has changed."), this));
    layout->addWidget(PlainLabel(QStringLiteral("Do you want to save the changes?"), this));
    auto *buttons = new QHBoxLayout;
    btnYes = ResultButton(this, QStringLiteral("&Yes"), "btnYes", mrYes);
    btnNo = ResultButton(this, QStringLiteral("&No"), "btnNo", mrNo);
    btnCancel = ResultButton(this, QStringLiteral("&Cancel"), "btnCancel", mrCancel);
    for (QPushButton *b : {btnYes, btnNo, btnCancel}) {
        b->setAutoDefault(true);  // Enter presses the focused button
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // The tab order runs Yes, No, Cancel, left to right as the buttons are shown.
    setTabOrder(btnYes, btnNo);
    setTabOrder(btnNo, btnCancel);
    // Fixed at the layout's preferred size, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

void TfrmClose::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Yes takes the focus on every show, so Enter, through auto-default, answers Yes unless the
    // user tabs away.
    btnYes->setFocus();
}

TfrmDlgYesNo::TfrmDlgYesNo(QWidget *parent)
    : QDialog(parent)
{
    SetUpFixedDialog(this, QString::fromLatin1(kApplicationTitle));
    Label1 = PlainLabel(QString(), this);
    Label2 = PlainLabel(QString(), this);
    Label3 = PlainLabel(QString(), this);
    btnYes = ResultButton(this, QStringLiteral("&Yes"), "btnYes", mrYes);
    btnNo = ResultButton(this, QStringLiteral("&No"), "btnNo", mrNo);
    // Enter presses Yes unless No has the focus; No's auto-default makes Enter press it while it
    // is focused.
    btnYes->setDefault(true);
    btnNo->setAutoDefault(true);
    setTabOrder(btnYes, btnNo);
    // Lays out the empty labels and the buttons, so the dialog has its smallest size before any
    // text is set.
    setLines(QString(), QString(), QString());
}

void TfrmDlgYesNo::setLines(const QString &line1, const QString &line2, const QString &line3)
{
    // The designed places (left 32; lines 24 apart from top 24; buttons 36 under the last line)
    // hold for one-line texts; a wrapped line pushes what follows it down.
    constexpr int kLeft = 32;
    constexpr int kTop = 24;
    constexpr int kLineStep = 24;
    constexpr int kRightRoom = 20;
    const int maxText = MaxDialogWidth(this) - kLeft - kRightRoom;
    int y = kTop;
    // Starts at 700, the least width each label gets, so the dialog is never narrower than 32 +
    // 700 + 20 = 752, which is kMinWidth.
    int widest = 700;
    for (auto [label, text] : {std::pair{Label1, line1}, {Label2, line2}, {Label3, line3}}) {
        SetPlainTextWrapped(label, text, maxText);
        const QSize hint = label->sizeHint();
        label->setGeometry(kLeft, y, std::max(700, hint.width()), hint.height());
        widest = std::max(widest, hint.width());
        // A one-line label's hint height equals its font height, so y moves by exactly 24. A label
        // wrapped into two 16-pixel lines (hint 32) moves y by 32 + 24 - 16 = 40.
        y += std::max(kLineStep, hint.height() + kLineStep - label->fontMetrics().height());
    }
    // y has already stepped past the last line, so that step is taken back. With three one-line
    // labels y ends at 96, giving 96 - 24 + 36 = 108.
    const int buttonsTop = y - kLineStep + 36;
    btnYes->setGeometry(51, buttonsTop, 60, 25);
    btnNo->setGeometry(130, buttonsTop, 60, 25);
    // Buttons are 25 high with a 20-pixel margin below; one-line labels give 108 + 45 = 153,
    // exactly kMinHeight.
    setFixedSize(std::max(kMinWidth, kLeft + widest + kRightRoom),
                 std::max(kMinHeight, buttonsTop + 25 + 20));
}

void TfrmDlgYesNo::keyPressEvent(QKeyEvent *event)
{
    // Without a Cancel button Escape has nothing to press.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key keeps QDialog from calling reject, which in this dialog would answer
        // Yes.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tessary::app
