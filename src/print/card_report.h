// The card report: the current card's mailing address and, below it, its notes on US Letter
// pages. The layout is plain data in millimetres, computed once; render() paints one page of it
// onto any device (the preview, a printer, a PDF file).
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPageSize;
class QPainter;
class QPrinter;

namespace tessary::print {

// The sheet and its bands, in millimetres from the sheet's top-left corner.
struct ReportGeometry
{
    static constexpr double kPaperWidth = 215.9;  // US Letter
    static constexpr double kPaperHeight = 279.401;
    static constexpr double kMarginTop = 6.35;
    static constexpr double kMarginBottom = 6.35;
    static constexpr double kMarginLeft = 25.4;
    static constexpr double kMarginRight = 25.4;
    static constexpr double kHeaderHeight = 13.229;  // empty
    static constexpr double kFooterHeight = 13.229;  // empty
    static constexpr double kMemoWidth = 163.777;
    static constexpr double kMemoDesignedHeight = 13.229;  // a memo never shrinks below it
    static constexpr double kMemoGap = 2.381;              // below the printed mailing address
    static constexpr double kTabDistance = 12.7;
    static constexpr double kDetailTop = kMarginTop + kHeaderHeight;
    static constexpr double kDetailBottom = kPaperHeight - kMarginBottom - kFooterHeight;
    static constexpr double kFontPointSize = 10;
    static constexpr const char *kFontFamily = "Arial";
};

enum class ReportMemo { MailingAddress, Notes };

struct ReportLine
{
    QString text;  // as wrapped, with the blanks at which it broke
    double top;    // mm
};

// The part of one memo that lies on one page.
struct ReportMemoBox
{
    ReportMemo memo;
    QRectF rect;  // mm
    std::vector<ReportLine> lines;
};

struct ReportPage
{
    std::vector<ReportMemoBox> memos;
};

class TCardReport
{
public:
    // Lays out the two texts (LF or CR LF line breaks); there is always at least one page.
    TCardReport(const QString &mailingAddress, const QString &notes);

    const std::vector<ReportPage> &pages() const { return m_pages; }

    int pageCount() const { return static_cast<int>(m_pages.size()); }

    // The height of one line of text, in millimetres.
    double lineHeight() const { return m_lineHeight; }

    // Paints page `page` (0-based). The painter's device must be the whole sheet, with its
    // origin at the sheet's top-left corner; its resolution gives the scale.
    void render(QPainter &painter, int page) const;

    // Prints the pages of the printer's page range (every page when it has none) on a printer
    // already set up: the caller chose it and its options.
    // Throws std::runtime_error when the printer cannot be opened or the job fails.
    void print(QPrinter &printer) const;
    // Writes every page to a PDF file; the file is replaced only when all went well. Throws
    // std::runtime_error "Cannot create file \"%s\". %s".
    void exportPdf(const QString &path) const;

private:
    void flow(ReportMemo memo, const QStringList &lines, double &y);

    std::vector<ReportPage> m_pages;
    double m_lineHeight = 0;
};

// Wraps a memo's text at word boundaries to the width in millimetres; a word longer than a line
// breaks where it must. Each paragraph starts a line; an empty text has no lines.
QStringList WrapReportText(const QString &text, double widthMm);

// The page size of the report: US Letter.
QPageSize ReportPageSize();

}  // namespace tessary::print
