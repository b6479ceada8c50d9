// One address label printed through the real label-software stand-in, end to end: a private
// CUPS server with a LabelWriter 450 queue whose device is a file, the job waited for with a
// time limit, and the printer's raster decoded and checked.
#include "print_test_util.h"

#include "print/label_software.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}

QT_END_NAMESPACE

namespace tessary::print::testing {
namespace {

using namespace Dymo_TLB;

constexpr const char *kQueue = "LabelWriter-450";
constexpr int kDpi = 300;
constexpr int kLabelLengthDots = 1050;  // 252 pt
// The imageable area of the address sizes, 4.32 4.32 76.08 235.44 pt, in printer dots.
constexpr int kImageableWidthDots = 299;
constexpr int kImageableLengthDots = 963;

// ---- The private server -------------------------------------------------------------------

class PrivateCups
{
public:
    // Starts cupsd and adds the queue; on failure says why and leaves nothing running.
    bool start(QString &why)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/bin"})
                .isEmpty()) {
            why = QStringLiteral("cupsd is not installed");
            return false;
        }
        const QString root = m_dir.path();
        for (const char *sub : {"spool", "cache", "state", "log"}) {
            QDir(root).mkpath(QString::fromLatin1(sub));
        }
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                             "StateDir %1/state\nAccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                             "SystemGroup root\nFileDevice Yes\n")
                  .arg(root));
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "MaxLogSize 0\n<Location />\n  Order allow,deny\n  Allow all\n"
                             "</Location>\n<Policy default>\n  <Limit All>\n"
                             "    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n")
                  .arg(server().replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"))));
        m_cupsd.setProgram(QStringLiteral("cupsd"));
        m_cupsd.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        if (!m_cupsd.waitForStarted(5000)) {
            why = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
            return false;
        }
        if (!waitForScheduler()) {
            why = QStringLiteral("the scheduler did not come up: ") + log();
            stop();
            return false;
        }
        const ToolResult added =
            runTool(QStringLiteral("lpadmin"), {"-p", kQueue, "-E", "-v", "file://" + outputFile(),
                                                "-m", "dymo:0/cups/model/lw450.ppd"});
        if (!added.ran || added.exitCode != 0) {
            why = QStringLiteral(
                      "the LabelWriter queue could not be added (is "
                      "printer-driver-dymo installed?): ") +
                  added.err;
            stop();
            return false;
        }
        runTool(QStringLiteral("cupsenable"), {kQueue});
        runTool(QStringLiteral("cupsaccept"), {kQueue});
        return true;
    }

    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished();
            }
        }
    }

    static QString server() { return qEnvironmentVariable("CUPS_SERVER"); }

    QString outputFile() const { return m_dir.filePath(QStringLiteral("label.prn")); }

    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll().right(2000));
    }

    // Job ids and states of the queue, oldest first.
    std::vector<std::pair<int, QString>> jobs() const
    {
        const QString test = m_dir.filePath(QStringLiteral("jobs.test"));
        if (!QFile::exists(test)) {
            QFile file(test);
            file.open(QIODevice::WriteOnly);
            file.write(
                "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                " ATTR charset attributes-charset utf-8\n"
                " ATTR naturalLanguage attributes-natural-language en\n"
                " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                " ATTR keyword requested-attributes job-id,job-state\n"
                " DISPLAY job-id\n DISPLAY job-state\n}\n");
        }
        const ToolResult r =
            runTool(QStringLiteral("ipptool"),
                    {"-c", QStringLiteral("ipp://%1/printers/%2").arg(server(), kQueue), test});
        std::vector<std::pair<int, QString>> out;
        for (const QString &line : r.out.split(QLatin1Char('\n')).mid(1)) {
            const QStringList cells = line.trimmed().split(QLatin1Char(','));
            if (cells.size() == 2) {
                out.emplace_back(cells[0].toInt(), cells[1]);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Waits, for at most 30 s, until the job is done; fails fast when it stops.
    ::testing::AssertionResult waitForJob(int id) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto &[job, state] : jobs()) {
                if (job != id) {
                    continue;
                }
                if (state == QStringLiteral("completed")) {
                    return ::testing::AssertionSuccess();
                }
                if (state == QStringLiteral("canceled") || state == QStringLiteral("aborted") ||
                    state == QStringLiteral("processing-stopped")) {
                    return ::testing::AssertionFailure()
                           << "job " << id << " " << state.toStdString() << "\n"
                           << log().toStdString();
                }
            }
            const ToolResult printer = runTool(QStringLiteral("lpstat"), {"-p", kQueue});
            if (printer.out.contains(QStringLiteral("disabled"))) {
                return ::testing::AssertionFailure()
                       << "the queue stopped: " << printer.out.toStdString() << log().toStdString();
            }
            QThread::msleep(200);
        }
        return ::testing::AssertionFailure() << "job " << id << " not done in 30 s\n"
                                             << log().toStdString();
    }

private:
    bool waitForScheduler()
    {
        for (int i = 0; i < 100; ++i) {
            if (m_cupsd.state() == QProcess::NotRunning) {
                return false;
            }
            // lpstat -r exits 0 whether or not the scheduler runs: read what it says.
            const ToolResult r = runTool(QStringLiteral("lpstat"), {"-r"}, 5000);
            if (r.out.contains(QStringLiteral("scheduler is running"))) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    void write(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

// ---- The LabelWriter raster -----------------------------------------------------------------

// A run of ESC bytes, then commands (ESC and a letter with its fixed arguments) and raster
// lines: 0x16 and the bytes of a line, or 0x17 and runs (bit 7 the colour, bits 0-6 the length
// less one). ESC B sets the bytes skipped at the left, ESC D the bytes of a line, ESC f 1 n
// skips n blank lines.
struct LabelRaster
{
    int labelLength = -1;
    std::vector<std::vector<bool>> rows;  // along the label; true is ink
    QString error;

    int width() const
    {
        std::size_t w = 0;
        for (const auto &row : rows) {
            w = std::max(w, row.size());
        }
        return static_cast<int>(w);
    }
};

LabelRaster decodeRaster(const QByteArray &data)
{
    LabelRaster raster;
    auto byteAt = [&](qsizetype i) {
        return i < data.size() ? static_cast<unsigned char>(data[i]) : 0;
    };
    qsizetype i = 0;
    while (byteAt(i) == 0x1b && byteAt(i + 1) == 0x1b) {
        ++i;
    }
    int tab = 0;
    int bytesPerLine = 0;
    while (i < data.size()) {
        const unsigned char b = byteAt(i);
        if (b == 0x1b) {
            const char command = static_cast<char>(byteAt(i + 1));
            switch (command) {
                case 'B':
                    tab = byteAt(i + 2);
                    i += 3;
                    break;
                case 'D':
                    bytesPerLine = byteAt(i + 2);
                    i += 3;
                    break;
                case 'L':
                    raster.labelLength = byteAt(i + 2) * 256 + byteAt(i + 3);
                    i += 4;
                    break;
                case 'Q':
                    i += 4;
                    break;
                case 'f':  // ESC f 1 n: n blank lines
                    raster.rows.insert(raster.rows.end(), byteAt(i + 3), std::vector<bool>());
                    i += 4;
                    break;
                case 'h':
                case 'e':
                case 'G':
                case 'E':
                case '*':
                case 'A':
                case '@':
                    i += 2;
                    break;
                default:
                    raster.error = QStringLiteral("unknown command ESC %1 at %2")
                                       .arg(QLatin1Char(command))
                                       .arg(i);
                    return raster;
            }
        } else if (b == 0x16 || b == 0x17) {
            std::vector<bool> row(static_cast<std::size_t>(tab) * 8, false);
            const std::size_t end = row.size() + static_cast<std::size_t>(bytesPerLine) * 8;
            ++i;
            if (b == 0x16) {
                for (int k = 0; k < bytesPerLine; ++k, ++i) {
                    for (int bit = 7; bit >= 0; --bit) {
                        row.push_back((byteAt(i) >> bit) & 1);
                    }
                }
            } else {
                while (row.size() < end && i < data.size()) {
                    const unsigned char run = byteAt(i++);
                    row.insert(row.end(), (run & 0x7f) + 1u, (run & 0x80) != 0);
                }
            }
            if (row.size() != end) {
                raster.error = QStringLiteral("a raster line overruns at %1").arg(i);
                return raster;
            }
            raster.rows.push_back(std::move(row));
        } else {
            raster.error = QStringLiteral("unexpected byte %1 at %2").arg(b, 2, 16).arg(i);
            return raster;
        }
    }
    return raster;
}

struct Extent
{
    int first = INT_MAX;
    int last = -1;

    int size() const { return last - first + 1; }
};

// One line of text as printed: the columns across the label it covers, the rows along it.
struct Band
{
    Extent across;
    Extent along;
};

// The text lines of a label: runs of columns with ink, separated by blank columns; the band
// nearest the label's top edge (the highest columns) first.
std::vector<Band> textBands(const LabelRaster &raster)
{
    const int width = raster.width();
    std::vector<bool> inkInColumn(static_cast<std::size_t>(width), false);
    for (const auto &row : raster.rows) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            inkInColumn[x] = inkInColumn[x] || row[x];
        }
    }
    std::vector<Band> bands;
    for (int x = width - 1; x >= 0; --x) {
        if (!inkInColumn[static_cast<std::size_t>(x)]) {
            continue;
        }
        if (bands.empty() || bands.back().across.first != x + 1) {
            bands.emplace_back();
            bands.back().across.last = x;
        }
        bands.back().across.first = x;
    }
    for (Band &band : bands) {
        for (int y = 0; y < static_cast<int>(raster.rows.size()); ++y) {
            const auto &row = raster.rows[static_cast<std::size_t>(y)];
            for (int x = band.across.first; x <= band.across.last && x < int(row.size()); ++x) {
                if (row[static_cast<std::size_t>(x)]) {
                    band.along.first = std::min(band.along.first, y);
                    band.along.last = std::max(band.along.last, y);
                }
            }
        }
    }
    return bands;
}

void saveRasterPicture(const LabelRaster &raster, const char *name)
{
    const QString path = screenshotPath(name);
    if (path.isEmpty()) {
        return;
    }
    // The imageable area turned so that the label reads from left to right, as a person holds
    // it, with a grey frame around it.
    QImage image(kImageableLengthDots + 2, kImageableWidthDots + 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < image.width(); ++x) {
        image.setPixel(x, 0, qRgb(160, 160, 160));
        image.setPixel(x, image.height() - 1, qRgb(160, 160, 160));
    }
    for (int y = 0; y < image.height(); ++y) {
        image.setPixel(0, y, qRgb(160, 160, 160));
        image.setPixel(image.width() - 1, y, qRgb(160, 160, 160));
    }
    for (int y = 0; y < static_cast<int>(raster.rows.size()); ++y) {
        const auto &row = raster.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < static_cast<int>(row.size()); ++x) {
            if (row[static_cast<std::size_t>(x)] && y < kImageableLengthDots &&
                x < kImageableWidthDots) {
                image.setPixel(1 + y, kImageableWidthDots - x, qRgb(0, 0, 0));
            }
        }
    }
    image.save(path);
}

// ---- The tests ------------------------------------------------------------------------------

class LabelEndToEndTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_cups = new PrivateCups;
        if (!s_cups->start(s_whyNot)) {
            delete s_cups;
            s_cups = nullptr;
        }
    }

    static void TearDownTestSuite()
    {
        if (s_cups) {
            s_cups->stop();
            delete s_cups;
            s_cups = nullptr;
        }
    }

    void SetUp() override
    {
        if (!s_cups) {
            GTEST_SKIP() << "no private CUPS server: " << s_whyNot.toStdString();
        }
        QFile::remove(s_cups->outputFile());
    }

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

    int lastJob() const
    {
        const auto jobs = s_cups->jobs();
        return jobs.empty() ? 0 : jobs.back().first;
    }

    LabelRaster printedLabel()
    {
        QFile file(s_cups->outputFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing reached the printer";
        const LabelRaster raster = decodeRaster(file.readAll());
        EXPECT_EQ(raster.error, QString());
        return raster;
    }

    static PrivateCups *s_cups;
    static QString s_whyNot;
    std::shared_ptr<TLabelSoftwareStandIn> software;
    std::shared_ptr<IDymoAddIn> addIn;
    std::shared_ptr<IDymoLabels> labels;
    WordBool result = kFalse;
};

PrivateCups *LabelEndToEndTest::s_cups = nullptr;
QString LabelEndToEndTest::s_whyNot;

TEST_F(LabelEndToEndTest, AnAddressPrintsAlongTheLabelInsideItsImageableArea)
{
    ASSERT_EQ(FindLabelWriterQueue(), QString::fromLatin1(kQueue));
    connect();
    const QStringList lines = {"Jane Roe", "12 Long Street", "Springfield IL 62704"};
    ASSERT_EQ(labels->SetObjectText("Address", lines.join('\n'), result), S_OK);
    const int before = lastJob();
    ASSERT_EQ(addIn->PrintLabel(1, kFalse, result), S_OK);
    ASSERT_GT(lastJob(), before) << "no job was queued";
    ASSERT_TRUE(s_cups->waitForJob(lastJob()));

    const LabelRaster raster = printedLabel();
    saveRasterPicture(raster, "label-30252.png");
    EXPECT_EQ(raster.labelLength, kLabelLengthDots);
    // The driver sends only the imageable area: all ink lies inside it.
    EXPECT_LE(static_cast<int>(raster.rows.size()), kImageableLengthDots);
    EXPECT_LE(raster.width(), 304);

    // Three lines of text, each running along the label, in the order typed, left-aligned,
    // none clipped: a line's ink is as long as the line measures at the size that fits.
    const double pointSize = FitAddressPointSize(lines, QSizeF(252 - 16.56 - 4.32, 79 - 7.2));
    EXPECT_EQ(pointSize, 14);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(kDpi / 0.0254));
    device.setDotsPerMeterY(qRound(kDpi / 0.0254));
    const QFontMetricsF metrics(font, &device);

    const std::vector<Band> bands = textBands(raster);
    ASSERT_EQ(bands.size(), 3u);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(lines[static_cast<qsizetype>(i)].toStdString());
        const Band &band = bands[i];
        EXPECT_GT(band.along.size(), 2 * band.across.size());
        EXPECT_NEAR(band.along.size(),
                    metrics.tightBoundingRect(lines[static_cast<qsizetype>(i)]).width(), 4);
        EXPECT_NEAR(band.along.first, bands[0].along.first, 4);
        EXPECT_GT(band.across.first, 0);
        EXPECT_LT(band.across.last, kImageableWidthDots - 1);
        EXPECT_LT(band.along.last, kImageableLengthDots - 1);
    }
}

TEST_F(LabelEndToEndTest, ThePrinterDialogIsPresetAndCancellingItPrintsNothing)
{
    int shown = 0;
    int answer = QDialog::Rejected;
    connect([&](QDialog &d) {
        ++shown;
        auto &dialog = dynamic_cast<QPrintDialog &>(d);
        EXPECT_EQ(dialog.printer()->printerName(), QString::fromLatin1(kQueue));
        EXPECT_EQ(dialog.printer()->pageLayout().pageSize().key(), QStringLiteral("w79h252"));
        EXPECT_EQ(dialog.printer()->pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(dialog.printer()->copyCount(), 1);
        return answer;
    });
    ASSERT_EQ(labels->SetObjectText("Address", "Jane Roe", result), S_OK);
    const int before = lastJob();
    EXPECT_EQ(addIn->PrintLabel(1, kTrue, result), S_OK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lastJob(), before);

    answer = QDialog::Accepted;
    EXPECT_EQ(addIn->PrintLabel(1, kTrue, result), S_OK);
    EXPECT_EQ(shown, 2);
    ASSERT_GT(lastJob(), before);
    ASSERT_TRUE(s_cups->waitForJob(lastJob()));
    EXPECT_EQ(textBands(printedLabel()).size(), 1u);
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
    runTool(QStringLiteral("lpadmin"), {"-p", kQueue, "-E", "-v", "file://" + s_cups->outputFile(),
                                        "-m", "dymo:0/cups/model/lw450.ppd"});
    runTool(QStringLiteral("cupsenable"), {kQueue});
    runTool(QStringLiteral("cupsaccept"), {kQueue});
}

// A free port on the loopback interface, for the private server.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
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
    return RUN_ALL_TESTS();
}
