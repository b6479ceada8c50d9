// Print through the real main window: the preview, its outline, the printer dialog and PDF
// export, with every dialog answered by script.
#include "print/report_preview.h"

#include "print_test_util.h"
#include "print_window_fixture.h"

#include "app/db_memo.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace tessary::print::testing {
namespace {

// Joins "prefix 1" up to "prefix count" with newlines. For example, numbered("Bob note", 3) gives
// "Bob note 1\nBob note 2\nBob note 3".
QString numbered(const char *prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines << QStringLiteral("%1 %2").arg(QString::fromLatin1(prefix)).arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

// Each test gets a started window holding Ann, Bob and Cara, and an m_out folder for the PDFs it
// writes.
class PreviewTest : public PrintWindowTest
{
protected:
    void SetUp() override
    {
        start();
        // Eighty numbered lines make Bob's notes run onto a second page, which the first test
        // checks through "Bob note 80" on page two.
        m_bobNotes = numbered("Bob note", 80).toStdString();
        addCards({{"Ann", "1 Ann Street\nAnnville", "Ann's notes"},
                  {"Bob", "2 Bob Street\nBobtown", m_bobNotes.c_str()},
                  {"Cara", "3 Cara Street\nCaraville", "Cara's notes"}});
    }

    // Runs the next dialog through `check`, which answers it.
    template <typename Dialog>
    void expectDialog(std::function<int(Dialog &)> check)
    {
        // Answers are taken in order. A call made inside `check` therefore queues the dialog that
        // the action inside `check` opens next, and the int that `check` returns becomes that
        // dialog's result.
        dialogs->answers.push_back([check](QDialog &d) {
            auto *dialog = dynamic_cast<Dialog *>(&d);
            // A dialog of any other type fails the test and is answered with 0, which is
            // QDialog::Rejected.
            if (!dialog) {
                ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
                return 0;
            }
            return check(*dialog);
        });
    }

    std::string m_bobNotes;
    QTemporaryDir m_out;
};

// Printing must show the current card, including typing not yet posted. It must not post, cancel
// or move the record, and printing and PDF export must give the same two pages.
TEST_F(PreviewTest, PrintPreviewsTheCurrentMatchingCardAndChangesNothing)
{
    search(QStringLiteral("Bob"));
    ASSERT_EQ(currentName(), "Bob");
    // Typing not yet stored shows in the printout, and stays pending afterwards.
    window->memMailing_Address->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->memMailing_Address, QStringLiteral(" 62704"));
    ASSERT_EQ(window->qelCards.State(), store::dsEdit);
    // Kept so the test can show afterwards that printing did not move to another record.
    const std::int32_t id = window->qelCards.FieldByName("ID").AsInteger();

    const QString printed = m_out.filePath(QStringLiteral("printed.pdf"));
    const QString exported = m_out.filePath(QStringLiteral("exported.pdf"));
    // The whole preview session runs inside this answer, because btnPrint shows the preview as a
    // modal dialog. Returning from this answer closes it.
    expectDialog<TfrmPreview>([&](TfrmPreview &preview) {
        EXPECT_TRUE(preview.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(preview.isModal());
        EXPECT_EQ(preview.zoom(), 150);
        // One node for the report, one per page; a node shows its page.
        EXPECT_EQ(preview.treeOutline->topLevelItemCount(), 1);
        QTreeWidgetItem *root = preview.treeOutline->topLevelItem(0);
        EXPECT_EQ(root->text(0), QStringLiteral("Report"));
        // Two children, one for each page of Bob's two-page report.
        EXPECT_EQ(root->childCount(), 2);
        // The preview is shown and pending events are handled before visiblePage is read.
        preview.show();
        QApplication::processEvents();
        EXPECT_EQ(preview.visiblePage(), 0);
        // Choosing the second page's node shows page 1; choosing the root node goes back to page
        // 0.
        preview.treeOutline->setCurrentItem(root->child(1));
        EXPECT_EQ(preview.visiblePage(), 1);
        if (const QString shot = screenshotPath("print-preview-page2.png"); !shot.isEmpty()) {
            preview.grab().save(shot);
        }
        preview.treeOutline->setCurrentItem(root);
        EXPECT_EQ(preview.visiblePage(), 0);
        if (const QString shot = screenshotPath("print-preview.png"); !shot.isEmpty()) {
            preview.grab().save(shot);
        }

        expectDialog<QPrintDialog>([&](QPrintDialog &dialog) {
            EXPECT_EQ(dialog.printer()->docName(), QStringLiteral("Report"));
            EXPECT_EQ(dialog.printer()->printerName(),
                      QPrinterInfo::defaultPrinter().printerName());
            // Setting an output file name sends the print to that PDF file instead of a device.
            dialog.printer()->setOutputFileName(printed);
            return int(QDialog::Accepted);
        });
        // This click opens the QPrintDialog queued just above, and the next click opens the
        // QFileDialog.
        preview.btnPrint->click();
        expectDialog<QFileDialog>([&](QFileDialog &dialog) {
            dialog.selectFile(exported);
            return int(QDialog::Accepted);
        });
        preview.btnExportPdf->click();
        preview.hide();
        return int(QDialog::Accepted);
    });
    // Triggering the action runs the whole chain of queued answers, the inner ones included.
    window->btnPrint->trigger();

    EXPECT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().toStdString();
    // Every queued answer was used, so each expected dialog really appeared.
    EXPECT_TRUE(dialogs->answers.empty());
    EXPECT_EQ(window->qelCards.State(), store::dsEdit);
    EXPECT_EQ(window->qelCards.FieldByName("ID").AsInteger(), id);
    EXPECT_EQ(window->memMailing_Address->toPlainText(),
              QStringLiteral("2 Bob Street\nBobtown 62704"));
    for (const QString &pdf : {printed, exported}) {
        SCOPED_TRACE(pdf.toStdString());
        const QStringList pages = pdfPages(pdf);
        ASSERT_EQ(pages.size(), 2);
        const QStringList first = textLines(pages[0]);
        ASSERT_GE(first.size(), 3);
        // The first lines of page one are the address, with the typed " 62704", and then the first
        // note; the last line of page two is the last note.
        EXPECT_EQ(first.mid(0, 3), (QStringList{"2 Bob Street", "Bobtown 62704", "Bob note 1"}));
        EXPECT_EQ(textLines(pages[1]).back(), QStringLiteral("Bob note 80"));
    }
}

TEST_F(PreviewTest, ErrorsInThePreviewAreShownAndItStaysOpen)
{
    // No file can be created in /proc, not even by root.
    const QString bad = QStringLiteral("/proc/tessary-report.pdf");
    // An export to a path that cannot be created must show one message, and the preview must stay
    // usable for printing afterwards.
    expectDialog<TfrmPreview>([&](TfrmPreview &preview) {
        expectDialog<QFileDialog>([&](QFileDialog &dialog) {
            dialog.selectFile(bad);
            return int(QDialog::Accepted);
        });
        preview.btnExportPdf->click();
        // Checked inside the preview, so that the message comes from the export and not from the
        // print that follows.
        EXPECT_EQ(dialogs->messages.size(), 1u);
        // Cancelling the printer dialog prints nothing and says nothing.
        expectDialog<QPrintDialog>([](QPrintDialog &) {
            return int(QDialog::Rejected);
        });
        preview.btnPrint->click();
        return int(QDialog::Accepted);
    });
    window->btnPrint->trigger();
    // Still exactly one message after the preview closes, so the rejected printer dialog added
    // none.
    ASSERT_EQ(dialogs->messages.size(), 1u);
    // Only the start of the message is fixed; the text after the quoted path is not checked.
    EXPECT_TRUE(
        dialogs->messages[0].startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(bad)))
        << dialogs->messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(bad));
}

TEST_F(PreviewTest, WithNoVisibleCardPrintIsDisabledAndDoesNothing)
{
    search(QStringLiteral("nobody"));
    EXPECT_FALSE(window->btnPrint->isEnabled());
    // Calling the handler directly, even though the button is disabled, must still open no dialog.
    window->btnPrintClick();
    EXPECT_TRUE(dialogs->shown.empty());
}

}  // namespace
}  // namespace tessary::print::testing
