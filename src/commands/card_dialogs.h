// The Name dialog (New and Rename) and the confirmation dialog (Delete, Print All Cards).
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessary::commands {

// Caption "Name"; a text box of at most 49 characters; OK validates, Cancel or Escape cancels.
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

    void reject() override { done(2); }  // Escape and the close box give Cancel

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// A fixed, modal dialog with only the close box in its title bar.
void SetUpFixedDialog(QDialog *dialog, const QString &caption);
// A button named for tests and screen readers; a result other than 0 closes the dialog with it.
QPushButton *ResultButton(QDialog *dialog, const QString &caption, const char *name, int result);

// Trims characters of code 32 and below from both ends.
QString TrimControls(const QString &text);

// A one-line question; Yes gives OK, No, Escape and the close box give Cancel.
class TfrmConfirm : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmConfirm(QWidget *parent = nullptr);
    QLabel *lblConfirm = nullptr;
    QPushButton *cmdYes = nullptr;
    QPushButton *cmdNo = nullptr;

    void reject() override { done(2); }  // Escape and the close box give Cancel
};

}  // namespace tessary::commands
