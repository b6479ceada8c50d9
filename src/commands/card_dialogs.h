// The Name dialog (New and Rename) and the confirmation dialog (Delete, Print All Cards).
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessary::commands {

// Caption "Name"; a text box that takes at most 49 characters by typing; OK validates, Cancel or
// Escape cancels.
class TfrmName : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmName(QWidget *parent = nullptr);
    QLineEdit *edtNew = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // The validation of OK: given the trimmed text, returns true to close with OK. It may show
    // messages; the dialog then stays open with the trimmed text.
    std::function<bool(const QString &trimmed)> Validate;
    void OKBtnClick();

    // Puts a name into the text box whole, also one longer than typing may make it (a stored name
    // of 50 characters); typing still cannot make the text longer than 49 or than it is.
    void setName(const QString &name);

    void reject() override { done(2); }  // Escape and the close box give Cancel

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A fixed, modal dialog with only the close box in its title bar.
void SetUpFixedDialog(QDialog *dialog, const QString &caption);
// A button named for tests and screen readers; a result other than 0 closes the dialog with it.
QPushButton *ResultButton(QDialog *dialog, const QString &caption, const char *name, int result);

// Shows `text` as plain text in `label`, broken into lines no wider than `maxWidth` pixels where
// a line is longer: at word boundaries where it can, anywhere where it must (a long path).
void SetPlainTextWrapped(QLabel *label, const QString &text, int maxWidth);
// The widest a dialog may grow: the available width of its screen, less room for the frame.
int MaxDialogWidth(const QWidget *dialog);

// Trims characters of code 32 and below from both ends.
QString TrimControls(const QString &text);

// A one-line question; Yes gives OK, No, Escape and the close box give Cancel.
class TfrmConfirm : public QDialog
{
    Q_OBJECT

public:
    // The smallest size; the dialog grows to show the whole question.
    static constexpr int kMinWidth = 420;
    static constexpr int kMinHeight = 110;

    explicit TfrmConfirm(QWidget *parent = nullptr);
    // Shows `question` as plain text, whole: the dialog widens up to the screen's width and
    // wraps the question beyond it.
    void setQuestion(const QString &question);
    QLabel *lblConfirm = nullptr;
    QPushButton *cmdYes = nullptr;
    QPushButton *cmdNo = nullptr;

    void reject() override { done(2); }  // Escape and the close box give Cancel
};

}  // namespace tessary::commands
