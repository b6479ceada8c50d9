// Address labels printed through the real label-software stand-in, end to end: a private CUPS
// server with a LabelWriter 450 queue whose device is a file, the real printer dialog answered
// with its own buttons, the job and its media waited for with a time limit, and the printer's
// raster decoded and checked.
#include "label_raster.h"
#include "print_window_fixture.h"
#include "private_cups.h"

#include "print/label_software.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessary::print::testing {
namespace {

using namespace Dymo_TLB;

constexpr int kDpi = 300;
constexpr const char *kShippingSizeKey = "w167h288";

// A label size as the printer receives it: the label's length and its imageable area in dots,
// and that area in points (along the label, across it) as the text is fitted into it.
struct LabelSize
{
    const char *key;
    int lengthDots;
    int imageableWidthDots;
    int imageableLengthDots;
    QSizeF imageablePoints;
};

// 30252 Address: 78.96 x 252 pt, imageable area 4.32 4.32 76.08 235.44 pt.
const LabelSize kAddress = {kAddressLabelSizeKey, 1050, 299, 963,
                            QSizeF(252 - 16.56 - 4.32, 76.08 - 4.32)};
// 30256 Shipping, the driver's default: 166.56 x 288 pt, imageable area 4.08 4.32 163.68 271.2.
const LabelSize kShipping = {kShippingSizeKey, 1200, 665, 1112,
                             QSizeF(288 - 16.80 - 4.32, 163.68 - 4.08)};

// Checks a decoded label: its length, all ink inside the imageable area, and one band of ink per
// line, each running along the label, left-aligned, as long as the line measures at the size
// that fits the area (so nothing is clipped).
void expectLabel(const LabelRaster &raster, const LabelSize &size, const QStringList &lines)
{
    EXPECT_EQ(raster.error, QString());
    EXPECT_EQ(raster.labelLength, size.lengthDots);
    EXPECT_LE(static_cast<int>(raster.rows.size()), size.imageableLengthDots);

    const double pointSize = FitAddressPointSize(lines, size.imageablePoints);
    ASSERT_GT(pointSize, 0);
    QFont font(QString::fromLatin1(kLabelFontFamily));
    font.setPointSizeF(pointSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(kDpi / 0.0254));
    device.setDotsPerMeterY(qRound(kDpi / 0.0254));
    const QFontMetricsF metrics(font, &device);

    const std::vector<Band> bands = textBands(raster);
    ASSERT_EQ(bands.size(), static_cast<std::size_t>(lines.size()));
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const QString &line = lines[static_cast<qsizetype>(i)];
        SCOPED_TRACE(line.toStdString());
        const Band &band = bands[i];
        EXPECT_GT(band.along.size(), band.across.size());
        EXPECT_NEAR(band.along.size(), metrics.tightBoundingRect(line).width(), 4);
        EXPECT_NEAR(band.along.first, bands[0].along.first, 4);
        EXPECT_GT(band.across.first, 0);
        EXPECT_LT(band.across.last, size.imageableWidthDots - 1);
        EXPECT_LT(band.along.last, size.imageableLengthDots - 1);
    }
}

// ---- The real printer dialog, answered with its own buttons -----------------------------------

// A button of a dialog's own button box (OK is Print in the printer dialog).
QPushButton *dialogButton(QDialog &dialog,
                          QDialogButtonBox::StandardButton which = QDialogButtonBox::Ok)
{
    for (auto *box : dialog.findChildren<QDialogButtonBox *>()) {
        if (box->window() == &dialog && box->button(which)) {
            return box->button(which);
        }
    }
    return nullptr;
}

QPushButton *buttonWithText(QWidget &parent, const QString &text)
{
    for (auto *button : parent.findChildren<QPushButton *>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The page-size list of the printer's properties: the list whose items are page sizes.
QComboBox *pageSizeList(QWidget &parent)
{
    for (auto *combo : parent.findChildren<QComboBox *>()) {
        if (combo->count() > 0 && combo->itemData(0).value<QPageSize>().isValid()) {
            return combo;
        }
    }
    return nullptr;
}

QString currentKey(const QComboBox &sizes)
{
    return sizes.currentData().value<QPageSize>().key();
}

// What a user does in the printer dialog before pressing Print.
using DialogSteps = std::function<void(QPrintDialog &)>;

// Shows the printer dialog modally, as the program does, and once it is up takes the steps and
// presses Print (or Cancel), as a user would.
int pressPrint(QDialog &dialog,
               const DialogSteps &steps = {},
               QDialogButtonBox::StandardButton press = QDialogButtonBox::Ok)
{
    auto *printDialog = qobject_cast<QPrintDialog *>(&dialog);
    if (!printDialog) {
        ADD_FAILURE() << "not the printer dialog: " << dialog.metaObject()->className();
        return QDialog::Rejected;
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Print Label"));
    QTimer::singleShot(0, &dialog, [printDialog, steps, press] {
        if (steps) {
            steps(*printDialog);
        }
        QPushButton *button = dialogButton(*printDialog, press);
        if (!button || (press == QDialogButtonBox::Ok && button->text() != "&Print")) {
            ADD_FAILURE() << "no such button in the printer dialog";
            printDialog->reject();
            return;
        }
        button->click();
    });
    return dialog.exec();
}

// Opens the dialog's Properties, notes the size they show, picks the size with `key` (when
// given) and closes them with OK.
void chooseInProperties(QPrintDialog &dialog, const char *key, QString *shown)
{
    QPushButton *properties = buttonWithText(dialog, QStringLiteral("P&roperties"));
    ASSERT_NE(properties, nullptr);
    ASSERT_TRUE(properties->isVisible());
    QTimer::singleShot(0, &dialog, [&dialog, key, shown] {
        QDialog *open = nullptr;
        for (auto *child : dialog.findChildren<QDialog *>()) {
            if (child->isVisible()) {
                open = child;
            }
        }
        if (!open) {
            ADD_FAILURE() << "the properties did not open";
            return;
        }
        QComboBox *sizes = pageSizeList(*open);
        QPushButton *ok = dialogButton(*open);
        if (!sizes || !ok) {
            ADD_FAILURE() << "no size list or no OK in the properties";
            open->reject();
            return;
        }
        *shown = currentKey(*sizes);
        if (key) {
            for (int i = 0; i < sizes->count(); ++i) {
                if (sizes->itemData(i).value<QPageSize>().key() == QString::fromLatin1(key)) {
                    sizes->setCurrentIndex(i);
                }
            }
            EXPECT_EQ(currentKey(*sizes), QString::fromLatin1(key));
        }
        ok->click();
    });
    properties->click();  // runs the properties modally until the OK above
}

// ---- The tests ------------------------------------------------------------------------------

// The private server, started once for the whole run.
PrivateCups *g_cups = nullptr;
QString g_whyNoCups;
bool g_cupsMissing = false;

class PrivateCupsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Only a machine without the server, its tools or the LabelWriter driver skips; a server
        // that is there but does not come up is a failure.
        for (const char *tool : {"cupsd", "lpadmin", "ipptool", "lpstat"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                               {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
                    .isEmpty()) {
                g_cupsMissing = true;
                g_whyNoCups = QStringLiteral("%1 is not installed").arg(tool);
                return;
            }
        }
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/driver/dymo"))) {
            g_cupsMissing = true;
            g_whyNoCups = QStringLiteral("printer-driver-dymo is not installed");
            return;
        }
        g_cups = new PrivateCups;
        if (!g_cups->start(g_whyNoCups)) {
            delete g_cups;
            g_cups = nullptr;
        }
    }

    void TearDown() override
    {
        if (g_cups) {
            g_cups->stop();
            delete g_cups;
            g_cups = nullptr;
        }
    }
};

// Waits for the jobs after `after`, one at a time, and decodes what each left on the device
// (each job overwrites it). Returns the media of each job and its label.
class LabelCollector
{
public:
    explicit LabelCollector(int after)
        : m_last(after)
    {}

    void collect()
    {
        for (;;) {
            int next = 0;
            for (const auto &job : g_cups->jobs()) {
                if (job.id > m_last) {
                    next = job.id;
                    break;
                }
            }
            if (next == 0) {
                return;
            }
            ASSERT_TRUE(g_cups->waitForJob(next));
            for (const auto &job : g_cups->jobs()) {
                if (job.id == next) {
                    media.push_back(job.media);
                }
            }
            QFile file(g_cups->outputFile());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing reached the printer";
            labels.push_back(decodeRaster(file.readAll()));
            file.close();
            file.remove();
            m_last = next;
        }
    }

    QStringList media;
    std::vector<LabelRaster> labels;

private:
    int m_last;
};

int lastJob()
{
    const auto jobs = g_cups->jobs();
    return jobs.empty() ? 0 : jobs.back().id;
}

void skipOrFailWithoutCups()
{
    if (g_cupsMissing) {
        GTEST_SKIP() << "no private CUPS server: " << g_whyNoCups.toStdString();
    }
    ASSERT_NE(g_cups, nullptr) << "the private CUPS server did not start: "
                               << g_whyNoCups.toStdString();
    QFile::remove(g_cups->outputFile());
}

class LabelEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override { skipOrFailWithoutCups(); }

    // The objects of a fresh stand-in whose printer dialog is answered by `answer`.
    void connect(std::function<int(QDialog &)> answer = nullptr)
    {
        software = std::make_shared<TLabelSoftwareStandIn>([answer](QDialog &d) {
            if (!answer) {
                ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
                return 0;
            }
            return answer(d);
        });
        addIn = CreateComObject<IDymoAddIn>(*software, kProgID_DymoAddIn, IID_IDymoAddIn);
        labels = CreateComObject<IDymoLabels>(*software, kProgID_DymoLabels, IID_IDymoLabels);
    }

    std::shared_ptr<TLabelSoftwareStandIn> software;
    std::shared_ptr<IDymoAddIn> addIn;
    std::shared_ptr<IDymoLabels> labels;
    WordBool result = kFalse;
};

TEST_F(LabelEndToEndTest, AnAddressPrintsAlongTheLabelInsideItsImageableArea)
{
    ASSERT_EQ(FindLabelWriterQueue(), QString::fromLatin1(kQueue));
    connect();
    const QStringList lines = {"Jane Roe", "12 Long Street", "Springfield IL 62704"};
    ASSERT_EQ(labels->SetObjectText("Address", lines.join('\n'), result), S_OK);
    LabelCollector printed(lastJob());
    ASSERT_EQ(addIn->PrintLabel(1, kFalse, result), S_OK);
    printed.collect();
    ASSERT_EQ(printed.labels.size(), 1u) << "no job was queued";
    EXPECT_EQ(printed.media, QStringList{kAddressLabelSizeKey});
    saveRasterPicture(printed.labels[0], QStringLiteral("label-30252.png"));
    EXPECT_EQ(FitAddressPointSize(lines, kAddress.imageablePoints), 14);
    expectLabel(printed.labels[0], kAddress, lines);
}

TEST_F(LabelEndToEndTest, PrintInTheRealDialogKeepsTheAddressLabelAndCancelPrintsNothing)
{
    int shown = 0;
    QString inProperties;
    connect([&](QDialog &d) {
        ++shown;
        auto &dialog = dynamic_cast<QPrintDialog &>(d);
        EXPECT_EQ(dialog.printer()->printerName(), QString::fromLatin1(kQueue));
        EXPECT_EQ(dialog.printer()->pageLayout().pageSize().key(),
                  QString::fromLatin1(kAddressLabelSizeKey));
        EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(dialog.printer()->copyCount(), 1);
        switch (shown) {
            case 1:
                return pressPrint(dialog, {}, QDialogButtonBox::Cancel);
            case 2:
                return pressPrint(dialog);
            default:
                // The properties looked at and closed with OK show the address label, which
                // stays.
                return pressPrint(dialog, [&](QPrintDialog &p) {
                    chooseInProperties(p, nullptr, &inProperties);
                });
        }
    });
    const QStringList lines = {"Jane Roe", "12 Long Street"};
    ASSERT_EQ(labels->SetObjectText("Address", lines.join('\n'), result), S_OK);
    LabelCollector printed(lastJob());
    EXPECT_EQ(addIn->PrintLabel(1, kTrue, result), S_OK);
    EXPECT_EQ(shown, 1);
    printed.collect();
    EXPECT_TRUE(printed.labels.empty());

    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(addIn->PrintLabel(1, kTrue, result), S_OK);
        printed.collect();
    }
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(inProperties, QString::fromLatin1(kAddressLabelSizeKey));
    EXPECT_EQ(printed.media, QStringList({kAddressLabelSizeKey, kAddressLabelSizeKey}));
    ASSERT_EQ(printed.labels.size(), 2u);
    for (const LabelRaster &label : printed.labels) {
        expectLabel(label, kAddress, lines);
    }
}

TEST_F(LabelEndToEndTest, ASizeTheUserChoosesInTheDialogStandsAndTheTextFitsIt)
{
    QString inProperties;
    connect([&](QDialog &d) {
        return pressPrint(d, [&](QPrintDialog &dialog) {
            chooseInProperties(dialog, kShippingSizeKey, &inProperties);
        });
    });
    const QStringList lines = {"Jane Roe", "12 Long Street", "Springfield IL 62704"};
    ASSERT_EQ(labels->SetObjectText("Address", lines.join('\n'), result), S_OK);
    LabelCollector printed(lastJob());
    ASSERT_EQ(addIn->PrintLabel(1, kTrue, result), S_OK);
    printed.collect();
    EXPECT_EQ(inProperties, QString::fromLatin1(kAddressLabelSizeKey));
    EXPECT_EQ(printed.media, QStringList{kShippingSizeKey});
    ASSERT_EQ(printed.labels.size(), 1u);
    saveRasterPicture(printed.labels[0], QStringLiteral("label-30256.png"));
    expectLabel(printed.labels[0], kShipping, lines);
}

TEST_F(LabelEndToEndTest, FailuresComeWithADescriptionAndPrintNothing)
{
    connect();
    EXPECT_EQ(labels->SetObjectText("Name", "Jane Roe", result), E_INVALIDARG);
    EXPECT_EQ(OleErrorMessage(E_INVALIDARG, labels->ErrorDescription()),
              QStringLiteral("The current label has no object named \"Name\""));

    // Far too many lines for the label at any readable size.
    QStringList many;
    for (int i = 0; i < 40; ++i) {
        many << QStringLiteral("Line %1").arg(i);
    }
    ASSERT_EQ(labels->SetObjectText("Address", many.join('\n'), result), S_OK);
    const int before = lastJob();
    EXPECT_EQ(addIn->PrintLabel(1, kFalse, result), E_FAIL);
    EXPECT_EQ(addIn->ErrorDescription(), QStringLiteral("The address does not fit on the label."));
    EXPECT_EQ(lastJob(), before);
}

TEST_F(LabelEndToEndTest, WithoutALabelWriterQueueTheLabelSoftwareIsNotThere)
{
    ASSERT_EQ(runTool(QStringLiteral("lpadmin"), {"-x", kQueue}).exitCode, 0);
    EXPECT_EQ(FindLabelWriterQueue(), QString());
    TLabelSoftwareStandIn fresh([](QDialog &) {
        return 0;
    });
    EXPECT_THROW(fresh.CreateOleObject(kProgID_DymoAddIn), EOleSysError);
    // Put the queue back for the tests that follow in this process.
    runTool(QStringLiteral("lpadmin"), {"-p", kQueue, "-E", "-v", "file://" + g_cups->outputFile(),
                                        "-m", "dymo:0/cups/model/lw450.ppd"});
    runTool(QStringLiteral("cupsenable"), {kQueue});
    runTool(QStringLiteral("cupsaccept"), {kQueue});
}

// Print Card and Print All Cards in the real main window, with the stand-in that the program
// uses and the real printer dialog answered with Print.
class LabelCommandsEndToEndTest : public PrintWindowTest
{
protected:
    void SetUp() override
    {
        skipOrFailWithoutCups();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        auto runner = dialogs;
        start(std::make_shared<TLabelSoftwareStandIn>([runner](QDialog &d) {
            return runner->run(d);
        }));
        addCards({{"Ann", "Ann Lee\n1 Ann Street\nAnnville AV 10001", ""},
                  {"Bob", "Bob Ray\n2 Bob Street", ""},
                  {"Cara", "Cara Moss\n3 Cara Road\nSuite 4\nCaraton CT 30303", ""},
                  {"Dan", "Dan Poe", ""}});
        ASSERT_TRUE(window->btnDymoPrint->isEnabled());
        ASSERT_TRUE(window->btnDymoPrint_All->isEnabled());
    }
};

TEST_F(LabelCommandsEndToEndTest, PrintCardPrintsOneAddressLabel)
{
    window->cards->GoToCard(3);
    dialogs->answers.push_back([](QDialog &d) {
        return pressPrint(d);
    });
    LabelCollector printed(lastJob());
    window->btnDymoPrint->trigger();
    printed.collect();
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(printed.media, QStringList{kAddressLabelSizeKey});
    ASSERT_EQ(printed.labels.size(), 1u);
    saveRasterPicture(printed.labels[0], QStringLiteral("print-card.png"));
    expectLabel(printed.labels[0], kAddress,
                {"Cara Moss", "3 Cara Road", "Suite 4", "Caraton CT 30303"});
}

TEST_F(LabelCommandsEndToEndTest, PrintAllCardsPrintsOneAddressLabelPerVisibleCard)
{
    search(QStringLiteral("a"));  // Ann, Cara, Dan
    window->cards->GoToCard(3);
    LabelCollector printed(lastJob());
    dialogs->answers.push_back([](QDialog &) {
        return 1;  // Yes, print them
    });
    for (int i = 0; i < 3; ++i) {
        dialogs->answers.push_back([&printed](QDialog &d) {
            printed.collect();  // the next job overwrites what the last one printed
            return pressPrint(d);
        });
    }
    window->btnDymoPrint_All->trigger();
    printed.collect();
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(currentName(), "Cara");
    EXPECT_EQ(printed.media,
              QStringList({kAddressLabelSizeKey, kAddressLabelSizeKey, kAddressLabelSizeKey}));
    ASSERT_EQ(printed.labels.size(), 3u);
    const QStringList expected[] = {{"Ann Lee", "1 Ann Street", "Annville AV 10001"},
                                    {"Cara Moss", "3 Cara Road", "Suite 4", "Caraton CT 30303"},
                                    {"Dan Poe"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        saveRasterPicture(printed.labels[i], QStringLiteral("print-all-%1.png").arg(i + 1));
        expectLabel(printed.labels[i], kAddress, expected[i]);
    }
}

}  // namespace
}  // namespace tessary::print::testing

int main(int argc, char **argv)
{
    // Every CUPS client of this process, Qt's included, talks to the private server; this must
    // be set before the first one asks.
    qputenv("CUPS_SERVER",
            QByteArray("localhost:") + QByteArray::number(tessary::print::testing::freePort()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tessary::print::testing::PrivateCupsEnvironment);
    return RUN_ALL_TESTS();
}
