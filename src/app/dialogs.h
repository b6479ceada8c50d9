// The main window's own dialogs: About, the close question and the recovery question.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessary::app {

// Dialog results of the program's own questions.
enum DialogResult { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget *parent = nullptr);
    QLabel *lblVersion = nullptr;
    QPushButton *Button1 = nullptr;
};

// "This file has changed." Yes / No / Cancel; Escape and the close box give Cancel.
class TfrmClose : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmClose(QWidget *parent = nullptr);
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QPushButton *btnCancel = nullptr;

    void reject() override { done(mrCancel); }

protected:
    void showEvent(QShowEvent *event) override;
};

// The recovery question: three lines, Yes and No; any close other than No counts as Yes.
class TfrmDlgYesNo : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDlgYesNo(QWidget *parent = nullptr);
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;

    void reject() override { done(mrYes); }
};

}  // namespace tessary::app
