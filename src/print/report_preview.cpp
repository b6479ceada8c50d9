/*
 * Shows a card report in a modal preview dialog with a toolbar, an outline tree that has one node
 * per page, and a scroll area holding a TPageStrip that renders pages on demand into a small
 * cache. Changing the zoom goes through TfrmPreview::setZoom, which notes the page in view,
 * resizes the strip and scrolls back to that page. Choosing an outline node scrolls to its page.
 * The print and export handlers run under the guard, and every dialog, the preview included, runs
 * through the RunDialog seam.
 */
#include "print/report_preview.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace tessary::print {

// The pages one below the other, painted on demand: only the pages in view are rendered, and
// only a few rendered pages are kept, so a report of many pages costs little memory.
class TPageStrip : public QWidget
{
public:
    // Gap in pixels around and between pages, and the most rendered pages kept at once.
    static constexpr int kSpacing = 16;
    static constexpr std::size_t kCachedPages = 4;

    TPageStrip(const TCardReport &report, QWidget *parent)
        : QWidget(parent)
        , m_report(report)
    {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Dark);
    }

    // Page images depend on the zoom, so the cache is emptied. The height is pageCount × (page
    // height + spacing) + spacing. For example, 3 pages of 1000 px give 3064.
    void setZoom(int percent)
    {
        m_zoom = percent;
        m_cache.clear();
        setFixedSize(pageSize().width() + 2 * kSpacing,
                     m_report.pageCount() * (pageSize().height() + kSpacing) + kSpacing);
        update();
    }

    QRect pageRect(int page) const
    {
        return QRect(QPoint(kSpacing, kSpacing + page * (pageSize().height() + kSpacing)),
                     pageSize());
    }

    int pageAt(int y) const
    {
        // Subtracting half the spacing splits each gap at its middle. With pages 1000 px high,
        // page 1 starts at 1032: y = 1010 gives page 0, and y = 1030 gives page 1. The clamp keeps
        // y values past the end on the last page.
        const int page = (y - kSpacing / 2) / (pageSize().height() + kSpacing);
        return std::clamp(page, 0, m_report.pageCount() - 1);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        for (int page = 0; page < m_report.pageCount(); ++page) {
            const QRect rect = pageRect(page);
            // The rectangle is grown by 3 px so that a region touching only the shadow still
            // repaints it. Pages outside the exposed region are never rendered.
            if (!rect.adjusted(0, 0, 3, 3).intersects(event->rect())) {
                continue;
            }
            // The shadow is drawn 3 px down and to the right before the page, so only its right
            // and bottom edges stay visible.
            painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 80));
            painter.drawImage(rect.topLeft(), pageImage(page));
        }
    }

private:
    double dpi() const { return logicalDpiY() * m_zoom / 100.0; }

    QSize pageSize() const
    {
        const double perMm = dpi() / 25.4;
        return QSize(qRound(ReportGeometry::kPaperWidth * perMm),
                     qRound(ReportGeometry::kPaperHeight * perMm));
    }

    const QImage &pageImage(int page)
    {
        auto it = m_cache.find(page);
        if (it != m_cache.end()) {
            return it->second;
        }
        // With the cache full, the entry whose page number is farthest from the requested page
        // goes. For example, with {0,1,2,3} cached and page 5 requested, page 0 is dropped.
        if (m_cache.size() >= kCachedPages) {
            // Drop the cached page farthest from this one.
            auto farthest = std::max_element(
                m_cache.begin(), m_cache.end(), [page](const auto &a, const auto &b) {
                    return std::abs(a.first - page) < std::abs(b.first - page);
                });
            m_cache.erase(farthest);
        }
        // The image is rendered at the screen's pixel ratio for sharp output. For example, 96 dpi
        // at 150 % with a ratio of 2 gives the report 288 dpi to paint at.
        const qreal ratio = devicePixelRatioF();
        QImage image(pageSize() * ratio, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi() * ratio / 0.0254));
        image.setDotsPerMeterY(qRound(dpi() * ratio / 0.0254));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            m_report.render(painter, page);
        }
        // The ratio is set after painting, so the image is drawn at the logical pageSize.
        image.setDevicePixelRatio(ratio);
        // std::map nodes keep their addresses, so the returned reference stays valid until that
        // entry is erased.
        return m_cache.emplace(page, std::move(image)).first->second;
    }

    // Held by reference, so the report must outlive the strip.
    const TCardReport &m_report;
    int m_zoom = TfrmPreview::kDefaultZoom;
    std::map<int, QImage> m_cache;
};

TfrmPreview::TfrmPreview(const TCardReport &report,
                         RunDialog runDialog,
                         Guard guard,
                         QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_runDialog(std::move(runDialog))
    , m_guard(std::move(guard))
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(900, 700);  // the size it returns to when the user restores it

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QWidget(this);
    setupToolBar(bar);
    layout->addWidget(bar);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    treeOutline = new QTreeWidget(splitter);
    treeOutline->setObjectName(QStringLiteral("treeOutline"));
    treeOutline->setHeaderHidden(true);
    scrollPages = new QScrollArea(splitter);
    scrollPages->setObjectName(QStringLiteral("scrollPages"));
    scrollPages->setBackgroundRole(QPalette::Dark);
    scrollPages->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_strip = new TPageStrip(m_report, scrollPages);
    // The strip is given its size before it goes into the scroll area.
    m_strip->setZoom(m_zoom);
    scrollPages->setWidget(m_strip);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 740});
    layout->addWidget(splitter, 1);
    // Must run after m_strip exists, because selecting the first page scrolls through it.
    setupOutline();

    setWindowState(windowState() | Qt::WindowMaximized);
}

TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::setupToolBar(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    btnPrint = new QPushButton(QStringLiteral("&Print..."), bar);
    btnExportPdf = new QPushButton(QStringLiteral("&Export PDF..."), bar);
    comboZoom = new QComboBox(bar);
    comboZoom->setAccessibleName(QStringLiteral("Zoom"));
    for (int percent : {50, 75, 100, 125, 150, 200, 300}) {
        comboZoom->addItem(QStringLiteral("%1 %").arg(percent), percent);
    }
    // The zoom in m_zoom must be one of the listed percentages, otherwise findData gives -1 and no
    // item is selected.
    comboZoom->setCurrentIndex(comboZoom->findData(m_zoom));
    btnClose = new QPushButton(QStringLiteral("&Close"), bar);
    row->addWidget(btnPrint);
    row->addWidget(btnExportPdf);
    row->addWidget(comboZoom);
    row->addStretch(1);
    row->addWidget(btnClose);

    // Wraps a member handler so that an error it raises goes to m_guard. Close needs no guard.
    auto guarded = [this](void (TfrmPreview::*handler)()) {
        return [this, handler] {
            m_guard([this, handler] {
                (this->*handler)();
            });
        };
    };
    connect(btnPrint, &QPushButton::clicked, this, guarded(&TfrmPreview::btnPrintClick));
    connect(btnExportPdf, &QPushButton::clicked, this, guarded(&TfrmPreview::btnExportPdfClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // activated fires only on a user choice, so the setCurrentIndex call inside setZoom does not
    // trigger this connection again.
    connect(comboZoom, qOverload<int>(&QComboBox::activated), this, [this] {
        setZoom(comboZoom->currentData().toInt());
    });
}

void TfrmPreview::setupOutline()
{
    auto *root = new QTreeWidgetItem(treeOutline, {QStringLiteral("Report")});
    for (int page = 0; page < m_report.pageCount(); ++page) {
        new QTreeWidgetItem(root, {QStringLiteral("Page %1").arg(page + 1)});
    }
    treeOutline->expandAll();
    connect(treeOutline, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        outlineSelected(item);
    });
    // Selecting the first page fires currentItemChanged, which scrolls to page 0.
    treeOutline->setCurrentItem(root->child(0));
}

void TfrmPreview::outlineSelected(QTreeWidgetItem *item)
{
    if (!item) {
        return;
    }
    // The report's own node shows its first page.
    const QTreeWidgetItem *parent = item->parent();
    // The page number is the node's position among the report node's children.
    showPage(parent ? parent->indexOfChild(item) : 0);
}

void TfrmPreview::setZoom(int percent)
{
    // The page in view is read before the strip is resized, because the same scroll value points
    // elsewhere afterwards.
    const int page = visiblePage();
    m_zoom = percent;
    m_strip->setZoom(percent);
    const int index = comboZoom->findData(percent);
    if (index >= 0) {
        comboZoom->setCurrentIndex(index);
    }
    showPage(page);
}

int TfrmPreview::visiblePage() const
{
    // kSpacing offsets the scroll value that showPage sets, so the lookup lands inside that page
    // rather than in the gap.
    return m_strip->pageAt(scrollPages->verticalScrollBar()->value() + TPageStrip::kSpacing);
}

void TfrmPreview::showPage(int page)
{
    // Places the page's top kSpacing below the view. The scroll bar clamps at its maximum, so the
    // last pages may stop lower.
    scrollPages->verticalScrollBar()->setValue(m_strip->pageRect(page).top() -
                                               TPageStrip::kSpacing);
}

void TfrmPreview::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);  // the default printer
    printer.setDocName(QStringLiteral("Report"));
    printer.setPageSize(ReportPageSize());
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    // Limits the dialog's page range to the report's pages.
    dialog.setMinMax(1, m_report.pageCount());
    if (m_runDialog(dialog) != QDialog::Accepted) {
        return;
    }
    m_report.print(printer);
}

void TfrmPreview::btnExportPdfClick()
{
    QFileDialog dialog(this, QStringLiteral("Export PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QStringLiteral("Report.pdf"));
    // A cancelled dialog, or one with no file selected, exports nothing.
    if (m_runDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    m_report.exportPdf(dialog.selectedFiles().constFirst());
}

void PreviewCardReport(QWidget *parent,
                       const QString &mailingAddress,
                       const QString &notes,
                       const RunDialog &runDialog,
                       const Guard &guard)
{
    const TCardReport report(mailingAddress, notes);
    // The report is declared first, so it outlives the preview and its strip, which refer to it.
    TfrmPreview preview(report, runDialog, guard, parent);
    runDialog(preview);
}

}  // namespace tessary::print
