// The card report's layout in millimetres, and a PDF of it read back.
#include "print/card_report.h"

#include "print_test_util.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessary::print::testing {
namespace {

using G = ReportGeometry;
// Layout positions are compared in millimetres to a millionth, so the layout is expected to be
// exact arithmetic on its constants, not measured.
constexpr double kTolerance = 1e-6;  // mm

// "<prefix> 1\n<prefix> 2\n..." with `count` lines.
QString numbered(const char *prefix, int count)
{
    // Numbers are padded to at least two digits, so numbered("Note", 3) gives "Note 01\nNote
    // 02\nNote 03" and 150 gives "Note 150" last; a count of 0 joins no lines into an empty
    // string.
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines << QStringLiteral("%1 %2")
                     .arg(QString::fromLatin1(prefix))
                     .arg(i, 2, 10, QLatin1Char('0'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns the first box of the given memo kind on the page, or nullptr; the pointer points into
// page.memos and lives only as long as the page.
const ReportMemoBox *findMemo(const ReportPage &page, ReportMemo memo)
{
    for (const ReportMemoBox &box : page.memos) {
        if (box.memo == memo) {
            return &box;
        }
    }
    return nullptr;
}

// Every line of a memo over all pages, in order.
QStringList memoLines(const TCardReport &report, ReportMemo memo)
{
    // Pages without a box for the memo are skipped, so a memo that starts on a later page still
    // yields its lines in order.
    QStringList lines;
    for (const ReportPage &page : report.pages()) {
        if (const ReportMemoBox *box = findMemo(page, memo)) {
            for (const ReportLine &line : box->lines) {
                lines << line.text;
            }
        }
    }
    return lines;
}

TEST(CardReportLayout, TheLineIsArialTenPointWithoutLeading)
{
    // Arial's ascent and descent add up to 1.117 em: 11.17 pt or 3.94 mm at 10 pt.
    const TCardReport report{QString(), QString()};
    // The expected value works out to 10 * 1.117 * 25.4 / 72 ≈ 3.94 mm; the 0.02 mm slack allows
    // for the font's metrics being rounded.
    EXPECT_NEAR(report.lineHeight(), 10 * 1.117 * 25.4 / 72, 0.02);
}

// Only growth beyond the designed height moves the notes: 3 address lines need about 11.8 mm and
// fit, so the notes stay put, while 4 lines need about 15.8 mm and push them down by about 2.5 mm.
TEST(CardReportLayout, NotesMoveDownByExactlyWhatTheAddressGrew)
{
    const struct
    {
        int addressLines;
    } kCases[] = {{0}, {1}, {3}, {4}, {12}, {40}};

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.addressLines);
        const TCardReport report(numbered("Street", c.addressLines), QStringLiteral("Notes"));
        ASSERT_EQ(report.pageCount(), 1);
        const ReportPage &page = report.pages()[0];
        const ReportMemoBox *address = findMemo(page, ReportMemo::MailingAddress);
        const ReportMemoBox *notes = findMemo(page, ReportMemo::Notes);
        ASSERT_TRUE(address && notes);
        const double needed = c.addressLines * report.lineHeight();
        // grown stays zero while the lines need no more than the designed memo height, which is
        // also why the address height is taken as the larger of 13.229 and needed.
        const double grown = std::max(0.0, needed - G::kMemoDesignedHeight);

        EXPECT_NEAR(address->rect.left(), 25.4, kTolerance);
        // The band's top 6.35 plus 13.229 gives the 19.579 mm at which the first address line and
        // the continued pages start.
        EXPECT_NEAR(address->rect.top(), 6.35 + 13.229, kTolerance);
        EXPECT_NEAR(address->rect.width(), 163.777, kTolerance);
        EXPECT_NEAR(address->rect.height(), std::max(13.229, needed), kTolerance);
        // The designed top of the notes is 15.610 mm into the band.
        EXPECT_NEAR(notes->rect.top(), 19.579 + 15.610 + grown, kTolerance);
        // With the designed heights, 19.579 + 13.229 = 32.808 and the notes top 35.189 leave this
        // 2.381 mm gap, and it must stay the same however far the address grew.
        EXPECT_NEAR(notes->rect.top() - address->rect.bottom(), 2.381, kTolerance);
        EXPECT_NEAR(notes->rect.left(), 25.4, kTolerance);
        EXPECT_NEAR(notes->rect.height(), 13.229, kTolerance);
        ASSERT_EQ(static_cast<int>(address->lines.size()), c.addressLines);
        for (std::size_t i = 0; i < address->lines.size(); ++i) {
            EXPECT_NEAR(address->lines[i].top, 19.579 + i * report.lineHeight(), kTolerance);
        }
        ASSERT_EQ(notes->lines.size(), 1u);
        EXPECT_NEAR(notes->lines[0].top, notes->rect.top(), kTolerance);
    }
}

TEST(CardReportLayout, LongNotesContinueOnPagesWithEmptyBands)
{
    const QString notes = numbered("Note", 150);
    const TCardReport report(QStringLiteral("Jane Roe\n12 Long Street"), notes);
    const double lh = report.lineHeight();
    // Continued pages start their notes at the top of the band, so a full one holds the floor of
    // the band height over the line height.
    const int perPage = static_cast<int>((259.822 - 19.579) / lh);
    ASSERT_EQ(report.pageCount(), 3);

    for (int p = 0; p < report.pageCount(); ++p) {
        SCOPED_TRACE(p);
        const ReportPage &page = report.pages()[static_cast<std::size_t>(p)];
        ASSERT_FALSE(page.memos.empty());
        for (const ReportMemoBox &box : page.memos) {
            // Nothing in the header or footer band, and no line cut by the footer.
            EXPECT_GE(box.rect.top(), G::kDetailTop - kTolerance);
            EXPECT_LE(box.rect.bottom(), G::kDetailBottom + kTolerance);
            for (std::size_t i = 0; i < box.lines.size(); ++i) {
                EXPECT_GE(box.lines[i].top, G::kDetailTop - kTolerance);
                EXPECT_LE(box.lines[i].top + lh, G::kDetailBottom + kTolerance);
                if (i > 0) {
                    // Lines are spaced exactly one line height apart, with no extra leading
                    // between them.
                    EXPECT_NEAR(box.lines[i].top - box.lines[i - 1].top, lh, kTolerance);
                }
            }
        }
        if (p > 0) {
            // A continued page holds the notes only, from the top of the band on.
            ASSERT_EQ(page.memos.size(), 1u);
            EXPECT_EQ(page.memos[0].memo, ReportMemo::Notes);
            EXPECT_NEAR(page.memos[0].rect.top(), G::kDetailTop, kTolerance);
        }
        if (p + 1 < report.pageCount()) {
            // A page is only left when the next line would not fit on it.
            const ReportLine &last = page.memos.back().lines.back();
            // last.top + lh is where the last line ends, so one more line would have ended past
            // the band's bottom; a page left with room to spare fails here.
            EXPECT_GT(last.top + 2 * lh, G::kDetailBottom);
        }
    }
    // The middle page is a full continued page, neither short by a line nor holding an extra one.
    EXPECT_EQ(report.pages()[1].memos[0].lines.size(), static_cast<std::size_t>(perPage));
    // Splitting over pages must neither drop nor repeat a line.
    EXPECT_EQ(memoLines(report, ReportMemo::Notes), notes.split(QLatin1Char('\n')));
}

TEST(CardReportLayout, ANotesMemoThatCannotStartMovesToTheNextPage)
{
    // The address fills the first page down to less than a line above the footer.
    const TCardReport probe{QString(), QString()};
    // The probe with empty texts is used only for its line height; fill address lines, starting at
    // the band top, leave less than a line above the footer, so the gap and the notes' first line
    // cannot follow on the first page.
    const int fill = static_cast<int>((G::kDetailBottom - G::kDetailTop) / probe.lineHeight());
    const TCardReport report(numbered("Street", fill), QStringLiteral("Notes"));
    ASSERT_EQ(report.pageCount(), 2);
    EXPECT_EQ(report.pages()[0].memos.size(), 1u);
    ASSERT_EQ(report.pages()[1].memos.size(), 1u);
    EXPECT_EQ(report.pages()[1].memos[0].memo, ReportMemo::Notes);
    EXPECT_NEAR(report.pages()[1].memos[0].rect.top(), G::kDetailTop, kTolerance);

    // Empty notes never make a page of their own.
    EXPECT_EQ(TCardReport(numbered("Street", fill), QString()).pageCount(), 1);
}

TEST(CardReportLayout, WrapsAtWordBoundariesWithinTheMemoWidth)
{
    // Arial 10 pt, unhinted, on a 1200 dpi image measures widths without screen hinting, so
    // widthMm turns device pixels into millimetres as px * 25.4 / 1200.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    font.setHintingPreference(QFont::PreferNoHinting);
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(1200 / 0.0254));
    device.setDotsPerMeterY(qRound(1200 / 0.0254));
    const QFontMetricsF metrics(font, &device);
    auto widthMm = [&](const QString &text) {
        return metrics.horizontalAdvance(text) * 25.4 / 1200;
    };

    // Twelve copies of a 39-character phrase that ends in a space give 468 characters, enough to
    // need several lines.
    const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur ").repeated(12);
    // A 300-character word has no space to break at, so the wrap has to cut it inside the word.
    const QString longWord = QString(300, QLatin1Char('W'));

    const struct
    {
        const char *what;
        QString text;
        QStringList joined;  // each paragraph's lines put together again
    } kCases[] = {
        {"words", words, {words}},
        {"a word longer than a line", longWord, {longWord}},
        {"CR LF and blank lines", QStringLiteral("A\r\n\r\nB\n"), {"A", "", "B", ""}},
        {"empty", QString(), {}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = WrapReportText(c.text, G::kMemoWidth);
        for (const QString &line : lines) {
            // Trimmed, because a line may keep its trailing space and that space is not counted
            // against the memo width.
            EXPECT_LE(widthMm(line.trimmed()), G::kMemoWidth);
        }
        // For a single paragraph, joining the lines with no separator must give back the text
        // exactly, so no space or character may be dropped at a break.
        if (c.joined.size() == 1) {
            EXPECT_GT(lines.size(), 1);
            EXPECT_EQ(lines.join(QString()), c.joined[0]);
            if (c.text == words) {
                for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                    // Every line but the last ends on a space, which shows the words were broken
                    // between words and not inside them.
                    EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' '))) << lines[i].toStdString();
                }
            }
        } else {
            // "A\r\n\r\nB\n" must give A, an empty line, B and an empty line: CR LF counts as one
            // break and a trailing break still ends in an empty line, while empty text gives no
            // lines at all.
            EXPECT_EQ(lines, c.joined);
        }
    }
}

// Word boxes of one page from pdftotext -bbox: (text, xMin, yMin) in points.
struct Word
{
    QString text;
    double x;
    double y;
};

// Each "<page " match opens a new page and each word element is added to the latest page; words
// before any page tag are ignored, and word text is taken raw from the XML.
std::vector<std::vector<Word>> pdfWords(const QString &path)
{
    const ToolResult r =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // A tool that fails is reported, yet whatever output came back is still parsed.
    EXPECT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
    std::vector<std::vector<Word>> pages;
    static const QRegularExpression kTag(QString::fromLatin1(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re"));
    for (auto it = kTag.globalMatch(r.out); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QStringLiteral("<page ")) {
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().push_back(
                {m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
        }
    }
    return pages;
}

TEST(CardReportPdf, ATwoPageCardReadsBackInOrderAndInPlace)
{
    const QString address = QStringLiteral("Jane Roe\n12 Long Street\nSpringfield IL 62704");
    const QString notes = numbered("Note", 70);
    const TCardReport report(address, notes);
    ASSERT_EQ(report.pageCount(), 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.pdf"));
    report.exportPdf(path);
    // Copies the PDF only when a screenshot path is given; the old copy is removed first because
    // QFile::copy does not overwrite an existing file.
    if (const QString keep = screenshotPath("card-report.pdf"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(path, keep);
    }

    const QStringList pages = pdfPages(path);
    ASSERT_EQ(pages.size(), 2);
    // Exactly the card's lines, in order, and nothing else (no name, number or date).
    const QStringList noteLines = notes.split(QLatin1Char('\n'));
    // The split between the pages is taken from the layout itself, so the PDF is checked against
    // the page break the layout chose.
    const auto onFirstPage =
        static_cast<qsizetype>(findMemo(report.pages()[0], ReportMemo::Notes)->lines.size());
    EXPECT_EQ(textLines(pages[0]),
              address.split(QLatin1Char('\n')) + noteLines.mid(0, onFirstPage));
    EXPECT_EQ(textLines(pages[1]), noteLines.mid(onFirstPage));

    // The sheet is US Letter, and the text starts at the left margin below the header band.
    const ToolResult info = runTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.out.contains(QStringLiteral("612 x 792 pts (letter)")))
        << info.out.toStdString();
    const auto words = pdfWords(path);
    ASSERT_EQ(words.size(), 2u);
    // Points per millimetre, 72 / 25.4 ≈ 2.835, so the 25.4 mm left margin is expected near 72 pt,
    // give or take 1 pt.
    const double mm = 72 / 25.4;
    for (const auto &page : words) {
        ASSERT_FALSE(page.empty());
        EXPECT_NEAR(page.front().x, 25.4 * mm, 1.0);
        // 19.579 mm is about 55.5 pt, so the first word's top must lie within the first line, with
        // half a point of slack above it.
        EXPECT_GE(page.front().y, 19.579 * mm - 0.5);
        EXPECT_LE(page.front().y, (19.579 + report.lineHeight()) * mm);
    }
}

TEST(CardReportPdf, AFileThatCannotBeWrittenIsAnError)
{
    const TCardReport report(QStringLiteral("A"), QStringLiteral("B"));
    QTemporaryDir dir;
    // The subdirectory "missing" does not exist, so the file cannot be created; reaching
    // ADD_FAILURE means exportPdf returned without throwing.
    const QString path = dir.filePath(QStringLiteral("missing/card.pdf"));
    try {
        report.exportPdf(path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Cannot create file \"%1\". ").arg(path)))
            << e.what();
    }
}

}  // namespace
}  // namespace tessary::print::testing
