// The main window's own dialogs: About, the close question and the recovery question.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessary::app {

// Dialog results of the program's own questions.
enum DialogResult { mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// 526 by 387 outside: the client area is made smaller by the frame once the frame is known.
class TfrmAbout : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kOuterWidth = 526;
    static constexpr int kOuterHeight = 387;

    explicit TfrmAbout(QWidget *parent = nullptr);
    QLabel *lblVersion = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void fitOuterSize();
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

// The recovery question: three lines, Yes and No. The close box counts as Yes; Escape, with no
// Cancel button to press, does nothing.
class TfrmDlgYesNo : public QDialog
{
    Q_OBJECT

public:
    // The smallest size; the dialog grows to show its lines whole.
    static constexpr int kMinWidth = 752;
    static constexpr int kMinHeight = 153;

    explicit TfrmDlgYesNo(QWidget *parent = nullptr);
    // Shows the three lines as plain text, whole: the dialog widens up to the screen's width
    // and wraps a line beyond it.
    void setLines(const QString &line1, const QString &line2, const QString &line3);
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;

    void reject() override { done(mrYes); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

}  // namespace tessary::app
