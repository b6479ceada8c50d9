/*
 * Lays out a card's mailing address and notes once, in millimetres, then paints that layout onto
 * any device. Wrapping and line height are measured on a 1×1 image set to 1200 dpi, so the line
 * breaks do not depend on the device the report is shown on. The constructor wraps both texts and
 * flow spreads their lines over pages, each page a list of memo boxes. render converts millimetres
 * to device units by dpi / 25.4 and draws each line unwrapped, so the breaks chosen at layout time
 * hold; print and exportPdf call render page by page, starting a new page between pages.
 */
#include "print/card_report.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <stdexcept>

namespace tessary::print {

namespace {

using G = ReportGeometry;

constexpr double kMillimetresPerInch = 25.4;
// The layout is measured at a high resolution so that it holds for every device it is painted on.
constexpr int kLayoutDpi = 1200;

// Built once; 1200 dpi / 0.0254 m per inch rounds to 47,244 dots per metre.
const QImage &layoutDevice()
{
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(qRound(kLayoutDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kLayoutDpi / 0.0254));
        return i;
    }();
    return image;
}

double deviceDpi(const QPaintDevice &device)
{
    // The vertical resolution serves both axes in render's scale.
    return device.logicalDpiY();
}

QFont reportFont()
{
    QFont font(QString::fromLatin1(G::kFontFamily));
    font.setPointSizeF(G::kFontPointSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QTextOption textOption(double dpi, QTextOption::WrapMode wrap)
{
    QTextOption option;
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    // The tab distance in millimetres becomes device units: 12.7 mm at 1200 dpi is 600.
    option.setTabStopDistance(G::kTabDistance * dpi / kMillimetresPerInch);
    return option;
}

QString plainLineBreaks(const QString &text)
{
    QString plain = text;
    // CR LF is replaced first, so "a\r\nb" gives one break and not two.
    return plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

}  // namespace

QPageSize ReportPageSize()
{
    return QPageSize(QSizeF(G::kPaperWidth, G::kPaperHeight), QPageSize::Millimeter);
}

QStringList WrapReportText(const QString &text, double widthMm)
{
    QStringList lines;
    if (text.isEmpty()) {
        return lines;
    }
    // 163.777 mm at 1200 dpi is about 7,737.5 layout units.
    const double width = widthMm * kLayoutDpi / kMillimetresPerInch;
    for (const QString &paragraph : plainLineBreaks(text).split(QLatin1Char('\n'))) {
        // An empty paragraph still takes a line, so blank lines keep their height.
        if (paragraph.isEmpty()) {
            lines.push_back(QString());
            continue;
        }
        QTextLayout layout(paragraph, reportFont(), &layoutDevice());
        layout.setTextOption(textOption(kLayoutDpi, QTextOption::WrapAtWordBoundaryOrAnywhere));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

TCardReport::TCardReport(const QString &mailingAddress, const QString &notes)
{
    const QFontMetricsF metrics(reportFont(), &layoutDevice());
    // The height is measured at 1200 dpi and converted back to millimetres.
    m_lineHeight = metrics.height() * kMillimetresPerInch / kLayoutDpi;
    // The first page exists before flow runs, so m_pages.back() is always valid there.
    m_pages.emplace_back();
    double y = G::kDetailTop;
    flow(ReportMemo::MailingAddress, WrapReportText(mailingAddress, G::kMemoWidth), y);
    y += G::kMemoGap;
    flow(ReportMemo::Notes, WrapReportText(notes, G::kMemoWidth), y);
}

// Places a memo's lines from `y` on, moving to a new page when a line would reach into the
// footer; `y` ends at the memo's bottom. A memo in one piece keeps at least its designed height
// (but never reaches into the footer); a memo without lines never starts a page of its own.
void TCardReport::flow(ReportMemo memo, const QStringList &lines, double &y)
{
    auto openBox = [&] {
        m_pages.back().memos.push_back(
            ReportMemoBox{memo, QRectF(G::kMarginLeft, y, G::kMemoWidth, 0), {}});
    };
    auto closeBox = [&](double bottom) {
        QRectF &rect = m_pages.back().memos.back().rect;
        rect.setBottom(std::min(bottom, G::kDetailBottom));
    };
    bool pieces = false;
    // A memo that has lines, and whose first line would not fit, starts on a new page; an empty
    // memo stays where it is. The band ends at 279.401 - 6.35 - 13.229 = 259.822 mm.
    if (!lines.isEmpty() && y + m_lineHeight > G::kDetailBottom) {
        m_pages.emplace_back();
        y = G::kDetailTop;
    }
    openBox();
    const double top = y;
    for (const QString &text : lines) {
        // With y at 257 mm and a 4 mm line, 261 > 259.822, so this box closes at 257 and the line
        // goes to the top of the next page at 19.579 mm.
        if (y + m_lineHeight > G::kDetailBottom) {
            closeBox(y);
            m_pages.emplace_back();
            y = G::kDetailTop;
            openBox();
            pieces = true;
        }
        m_pages.back().memos.back().lines.push_back(ReportLine{text, y});
        y += m_lineHeight;
    }
    if (!pieces) {
        // Only a memo kept on one page grows to its designed height of 13.229 mm.
        y = std::max(y, top + G::kMemoDesignedHeight);
    }
    y = std::min(y, G::kDetailBottom);
    closeBox(y);
    std::vector<ReportMemoBox> &memos = m_pages.back().memos;
    if (memos.back().lines.empty() && memos.back().rect.height() <= 0) {
        memos.pop_back();  // an empty memo squeezed out by the footer prints nothing
    }
}

void TCardReport::render(QPainter &painter, int page) const
{
    // An out-of-range page paints nothing.
    if (page < 0 || page >= pageCount()) {
        return;
    }
    const double dpi = deviceDpi(*painter.device());
    const double scale = dpi / kMillimetresPerInch;
    // The font is resolved for the device, so point sizes follow its resolution.
    const QFont font(reportFont(), painter.device());
    const QTextOption option = textOption(dpi, QTextOption::NoWrap);
    painter.save();
    painter.setPen(Qt::black);
    for (const ReportMemoBox &box : m_pages[static_cast<std::size_t>(page)].memos) {
        for (const ReportLine &line : box.lines) {
            // Blank lines are skipped, but their height was already counted in the layout.
            if (line.text.trimmed().isEmpty()) {
                continue;
            }
            QTextLayout layout(line.text, font, painter.device());
            layout.setTextOption(option);
            layout.beginLayout();
            layout.createLine().setPosition(QPointF(0, 0));
            layout.endLayout();
            // At 300 dpi the scale is about 11.81 units per mm, so the left edge at 25.4 mm lands
            // at 300.
            layout.draw(&painter, QPointF(box.rect.left() * scale, line.top * scale));
        }
    }
    painter.restore();
}

void TCardReport::print(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw std::runtime_error(
            QStringLiteral("Cannot print to \"%1\"").arg(printer.printerName()).toStdString());
    }
    // The printer dialog's page range counts from 1; 0 means no limit.
    const int first = std::max(printer.fromPage(), 1) - 1;
    // With a range from 2 to 5 and 3 pages, first is 1 and last is 3, so the second and third
    // pages are printed.
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount()) : pageCount();
    for (int page = first; page < last; ++page) {
        // newPage is called only between pages, so no blank sheet comes first.
        if (page > first) {
            printer.newPage();
        }
        render(painter, page);
    }
    painter.end();
    // A failure during the job shows only in the printer's state after end().
    if (printer.printerState() == QPrinter::Error) {
        throw std::runtime_error(
            QStringLiteral("Printing to \"%1\" failed").arg(printer.printerName()).toStdString());
    }
}

void TCardReport::exportPdf(const QString &path) const
{
    auto fail = [&](const QString &reason) {
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason).toStdString());
    };
    // QSaveFile writes aside and replaces `path` only on commit; if an exception leaves before
    // commit, the old file stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
    }
    {
        QPdfWriter writer(&file);
        writer.setPageSize(ReportPageSize());
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The PDF resolution equals the layout's, so render's scale is 1200 / 25.4.
        writer.setResolution(kLayoutDpi);
        writer.setTitle(QStringLiteral("Report"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            fail(QStringLiteral("The PDF writer could not start"));
        }
        for (int page = 0; page < pageCount(); ++page) {
            if (page > 0) {
                writer.newPage();
            }
            render(painter, page);
        }
        painter.end();
    }
    if (!file.commit()) {
        fail(file.errorString());
    }
}

}  // namespace tessary::print
