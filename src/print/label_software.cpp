/*
 * Implements the label software's two automation objects on top of a printer queue. The factory
 * finds a LabelWriter queue the first time it creates an object, then builds one Session that
 * every StandInAddIn and StandInLabels it hands out shares, so text stored through the labels
 * object is what the add-in object prints. Session::PrintLabel looks the queue up again, sets the
 * address label in landscape, can run the printer dialog with LabelSizeKeeper watching it, and
 * then fits and paints the address. The free helpers split the text into lines, find the largest
 * font size that fits when measured at 300 dpi, and work out the printable rectangle. Failures
 * come back as status codes, and each object keeps the message from its last call for
 * ErrorDescription.
 */
#include "print/label_software.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace tessary::print {

using namespace Dymo_TLB;

namespace {

// Labels are measured at the LabelWriter's own resolution; the printer paints at its own.
const QImage &measuringDevice()
{
    // A 1×1 image used only as a paint device for font metrics. 300 / 0.0254 turns 300 dots per
    // inch into about 11811 dots per metre, which gives the image a logical DPI of 300. The static
    // local is built once, on the first call.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_Mono);
        i.setDotsPerMeterX(qRound(300 / 0.0254));
        i.setDotsPerMeterY(qRound(300 / 0.0254));
        return i;
    }();
    return image;
}

QFont labelFont(double pointSize)
{
    QFont font(QString::fromLatin1(kLabelFontFamily));
    font.setPointSizeF(pointSize);
    // With hinting off, glyph advances do not snap to device pixels. This keeps widths measured on
    // the 300 dpi image close to the widths painted at the printer's resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPageSize addressLabelSize(const QPrinterInfo &info)
{
    // Matches on Qt's page-size key. When the queue does not list the size, an invalid QPageSize
    // is returned, and callers test for that with isValid.
    const QString key = QString::fromLatin1(kAddressLabelSizeKey);
    for (const QPageSize &size : info.supportedPageSizes()) {
        if (size.key() == key) {
            return size;
        }
    }
    return {};
}

bool isLabelWriterQueue(const QPrinterInfo &info)
{
    // Both tests must hold, so a DYMO queue that does not offer the address label size is passed
    // over.
    return info.makeAndModel().contains(QStringLiteral("DYMO"), Qt::CaseInsensitive) &&
           addressLabelSize(info).isValid();
}

// Qt's printer dialog builds its printer properties (its page-size list) with the printer's own
// default size selected, and on Print it applies the size of those properties to the printer.
// If the user never opened them, that is the driver's default (a shipping label on a
// LabelWriter), not the address label set before the dialog. This watches the dialog: it shows
// the address label in the properties when they open, and tells whether the user confirmed a
// size there with OK; if not, the address label is put back after Print.
class LabelSizeKeeper : public QObject
{
public:
    // m_dialog is a raw pointer, so the keeper must not outlive the dialog. In PrintLabel the
    // keeper is declared after the dialog, so it is destroyed first.
    LabelSizeKeeper(QDialog &dialog, QPageSize size)
        : m_dialog(&dialog)
        , m_size(std::move(size))
    {
        dialog.installEventFilter(this);
    }

    // A QPointer becomes null when its dialog is deleted, so a confirmed choice counts only while
    // those properties still exist.
    bool userChoseSize() const { return !m_confirmed.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The print dialog itself is watched only to hook its new children. Returning false
        // everywhere lets every event reach its target unchanged.
        if (watched == m_dialog) {
            if (event->type() == QEvent::ChildAdded) {
                // The properties are a dialog of their own, made when first needed.
                static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
            }
            return false;
        }
        auto *properties = qobject_cast<QDialog *>(watched);
        QComboBox *sizes = properties ? pageSizeList(*properties) : nullptr;
        if (!sizes) {
            return false;
        }
        // Each time the properties are shown before a size has been confirmed, the address label
        // is selected again in place of the driver's default. After OK, the user's own choice is
        // left as it is.
        if (event->type() == QEvent::Show && !userChoseSize()) {
            selectSize(*sizes);
        } else if (event->type() == QEvent::Hide && properties->result() == QDialog::Accepted) {
            // Hide together with Accepted means OK was pressed. Cancel leaves m_confirmed as it
            // was.
            m_confirmed = properties;  // a new printer in the dialog makes new properties
        }
        return false;
    }

private:
    static QComboBox *pageSizeList(QDialog &properties)
    {
        // The size list is found by its content rather than by its name: the first combo whose
        // item 0 carries a valid QPageSize.
        for (auto *combo : properties.findChildren<QComboBox *>()) {
            if (combo->count() > 0 && combo->itemData(0).value<QPageSize>().isValid()) {
                return combo;
            }
        }
        return nullptr;
    }

    void selectSize(QComboBox &sizes) const
    {
        // The match is by key. If the list lacks the address label, the current selection stays.
        for (int i = 0; i < sizes.count(); ++i) {
            if (sizes.itemData(i).value<QPageSize>().key() == m_size.key()) {
                sizes.setCurrentIndex(i);
                return;
            }
        }
    }

    QDialog *m_dialog;
    QPageSize m_size;
    QPointer<QDialog> m_confirmed;
};

}  // namespace

QString FindLabelWriterQueue()
{
    QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    // The default printer comes first, then the others by name in ascending order. For example,
    // with a default "Office" that is not a DYMO queue and DYMO queues "LW550" and "LW450", the
    // result is "LW450".
    std::stable_sort(printers.begin(), printers.end(), [](const auto &a, const auto &b) {
        if (a.isDefault() != b.isDefault()) {
            return a.isDefault();
        }
        return a.printerName() < b.printerName();
    });
    for (const QPrinterInfo &info : printers) {
        if (isLabelWriterQueue(info)) {
            return info.printerName();
        }
    }
    return {};
}

QStringList AddressLines(const QString &text)
{
    // QString::split would turn an empty text into one empty line, so empty input is answered here
    // with an empty list.
    if (text.isEmpty()) {
        return {};
    }
    QString plain = text;
    // CR LF is replaced before any lone CR, so a CR LF pair counts as one break, not two. For
    // example, "A\r\nB\rC" gives ["A","B","C"], and "A\n" gives ["A",""] because split keeps empty
    // parts.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain.split(QLatin1Char('\n'));
}

double FitAddressPointSize(const QStringList &lines, const QSizeF &areaPoints)
{
    // The area is converted from points into 300 dpi dots at 300/72 ≈ 4.17 dots per point. For
    // example, 200×60 pt becomes about 833×250 dots.
    const double dotsPerPoint = measuringDevice().logicalDpiX() / 72.0;
    const QSizeF area = areaPoints * dotsPerPoint;
    // Tries 14, 13.5, …, 4, which is 21 sizes. Steps of 0.5 are exact in binary, so the loop
    // reaches 4 exactly and returns the first, largest, size that fits.
    for (double size = kLabelLargestPointSize; size >= kLabelSmallestPointSize;
         size -= kLabelPointSizeStep) {
        const QFontMetricsF metrics(labelFont(size), &measuringDevice());
        // The lines stacked at the font's line height must fit the area's height, and every line's
        // advance must fit its width.
        bool fits = metrics.height() * lines.size() <= area.height();
        for (const QString &line : lines) {
            fits = fits && metrics.horizontalAdvance(line) <= area.width();
        }
        if (fits) {
            return size;
        }
    }
    return 0;
}

QRectF LabelPrintableRect(const QPrinter &printer)
{
    const QPageLayout layout = printer.pageLayout();
    // Qt keeps the printer's margins as they are in portrait whatever the orientation, so they
    // are turned here; otherwise the feed margin lands on the wrong edge and clips the text.
    const QMarginsF m = layout.minimumMargins();
    // QMarginsF takes (left, top, right, bottom). Here the portrait top becomes the landscape
    // left, right becomes top, bottom becomes right, and left becomes bottom.
    const QMarginsF margins = layout.orientation() == QPageLayout::Landscape
                                  ? QMarginsF(m.top(), m.right(), m.bottom(), m.left())
                                  : m;
    const QRectF page = layout.fullRectPoints();
    // Converts the layout's units into points. For millimetres, this is about 2.835 points per
    // unit.
    const double pointsPerUnit = page.width() / layout.fullRect().width();
    const QRectF points = page.marginsRemoved(margins * pointsPerUnit);
    // Turns points into printer pixels. For example, at 600 dpi a 72 pt inset becomes 600 pixels.
    const double scale = printer.resolution() / 72.0;
    return QRectF(points.topLeft() * scale, points.size() * scale);
}

void PaintAddress(QPainter &painter, const QRectF &area, const QStringList &lines, double pointSize)
{
    // The font is rebuilt for the painter's device, so metrics and drawing follow the printer's
    // resolution rather than that of the measuring image.
    const QFont font(labelFont(pointSize), painter.device());
    const QFontMetricsF metrics(font, painter.device());
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The first baseline is the top, plus half the spare height, plus the ascent. For example,
    // with a height of 300, a line height of 50 and 3 lines, it lies at top + 75 + ascent.
    double baseline =
        area.top() + (area.height() - metrics.height() * lines.size()) / 2 + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(QPointF(area.left(), baseline), line);
        baseline += metrics.height();
    }
    painter.restore();
}

// ---- The stand-in's objects ---------------------------------------------------------------

// The state the two objects share: the queue and the current label with its text objects.
class TLabelSoftwareStandIn::Session
{
public:
    Session(QString queue, RunDialog runDialog)
        : m_queue(std::move(queue))
        , m_runDialog(std::move(runDialog))
    {
        // SetObjectText accepts only names that are already keys, so "Address" is the only object
        // that can be set, and it starts empty.
        m_objects[QString::fromLatin1(kAddressObjectName)] = QString();
    }

    HRESULT SetObjectText(const QString &name, const QString &text, QString &error)
    {
        const auto it = m_objects.find(name);
        if (it == m_objects.end()) {
            error = QStringLiteral("The current label has no object named \"%1\".").arg(name);
            return E_INVALIDARG;
        }
        it->second = text;
        return S_OK;
    }

    HRESULT PrintLabel(std::int32_t copies, bool showDialog, QString &error)
    {
        // The queue is looked up again on every print, because it can disappear after the session
        // was made. An unavailable queue fails before the copies are checked.
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_queue);
        const QPageSize size = info.isNull() ? QPageSize() : addressLabelSize(info);
        if (!size.isValid()) {
            error = QStringLiteral("The label printer \"%1\" is not available.").arg(m_queue);
            return E_FAIL;
        }
        if (copies < 1) {
            error = QStringLiteral("The number of copies must be 1 or more.");
            return E_INVALIDARG;
        }
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Address label"));
        // The label size and copies are set before the dialog, so the dialog opens showing them.
        setAddressLabel(printer, size);
        printer.setCopyCount(copies);
        if (showDialog) {
            QPrintDialog dialog(&printer);
            dialog.setWindowTitle(QStringLiteral("Print Label"));
            LabelSizeKeeper keeper(dialog, size);
            if (m_runDialog(dialog) != QDialog::Accepted) {
                return S_OK;  // the user decided not to print
            }
            // The label size is restored only when no size was confirmed, the output still goes to
            // a native printer rather than a file, and the same queue is still selected. Any other
            // printer keeps whatever size the dialog applied.
            if (!keeper.userChoseSize() && printer.outputFormat() == QPrinter::NativeFormat &&
                printer.printerName() == m_queue) {
                setAddressLabel(printer, size);
            }
            printer.setFullPage(true);  // the margins are applied when the label is painted
        }
        return paint(printer, error);
    }

private:
    static void setAddressLabel(QPrinter &printer, const QPageSize &size)
    {
        printer.setPageSize(size);
        printer.setPageOrientation(QPageLayout::Landscape);  // an address reads along the label
        // Full page puts the painter's origin at the paper corner, so LabelPrintableRect subtracts
        // the margins itself.
        printer.setFullPage(true);
    }

    HRESULT paint(QPrinter &printer, QString &error)
    {
        const QRectF area = LabelPrintableRect(printer);
        const double dotsPerPoint = printer.resolution() / 72.0;
        // operator[] always finds "Address", because the constructor put it in the map.
        const QStringList lines = AddressLines(m_objects[QString::fromLatin1(kAddressObjectName)]);
        // The area is converted back to points, because FitAddressPointSize measures again at 300
        // dpi. An empty address gives no lines, which fit at 14 pt, and nothing is painted.
        const double pointSize = FitAddressPointSize(lines, area.size() / dotsPerPoint);
        if (pointSize <= 0) {
            error = QStringLiteral("The address does not fit on the label.");
            return E_FAIL;
        }
        QPainter painter;
        if (!painter.begin(&printer)) {
            error = QStringLiteral("Cannot print to \"%1\".").arg(printer.printerName());
            return E_FAIL;
        }
        PaintAddress(painter, area, lines, pointSize);
        painter.end();
        // begin() can succeed while sending the job still fails, which shows up as the Error state
        // only after end().
        if (printer.printerState() == QPrinter::Error) {
            error =
                QStringLiteral("The label could not be sent to \"%1\".").arg(printer.printerName());
            return E_FAIL;
        }
        return S_OK;
    }

    QString m_queue;
    RunDialog m_runDialog;
    std::map<QString, QString> m_objects;
};

namespace {

using SessionPtr = std::shared_ptr<TLabelSoftwareStandIn::Session>;

// QueryInterface answers only its own identifier and returns itself through shared_from_this. That
// works because CreateOleObject makes every object with make_shared. Any other identifier gives
// null, which CreateComObject reports as E_NOINTERFACE.
class StandInAddIn final : public IDymoAddIn
{
public:
    explicit StandInAddIn(SessionPtr session)
        : m_session(std::move(session))
    {}

    std::shared_ptr<IOleObject> QueryInterface(const TGUID &iid) override
    {
        return iid == IID_IDymoAddIn ? shared_from_this() : nullptr;
    }

    QString ErrorDescription() const override { return m_error; }

    HRESULT PrintLabel(std::int32_t copies, std::int32_t showDialog, WordBool &result) override
    {
        // The message is cleared first, so ErrorDescription describes only this call. Any nonzero
        // showDialog counts as true.
        m_error.clear();
        const HRESULT status = m_session->PrintLabel(copies, showDialog != kFalse, m_error);
        // result is kTrue (-1) on every success, including a cancelled dialog.
        result = Failed(status) ? kFalse : kTrue;
        return status;
    }

private:
    SessionPtr m_session;
    QString m_error;
};

class StandInLabels final : public IDymoLabels
{
public:
    explicit StandInLabels(SessionPtr session)
        : m_session(std::move(session))
    {}

    std::shared_ptr<IOleObject> QueryInterface(const TGUID &iid) override
    {
        return iid == IID_IDymoLabels ? shared_from_this() : nullptr;
    }

    QString ErrorDescription() const override { return m_error; }

    // Mirrors StandInAddIn::PrintLabel. An unknown object name fails with E_INVALIDARG, and a
    // message naming that object is kept.
    HRESULT SetObjectText(const QString &objectName, const QString &text, WordBool &result) override
    {
        m_error.clear();
        const HRESULT status = m_session->SetObjectText(objectName, text, m_error);
        result = Failed(status) ? kFalse : kTrue;
        return status;
    }

private:
    SessionPtr m_session;
    QString m_error;
};

}  // namespace

TLabelSoftwareStandIn::TLabelSoftwareStandIn(RunDialog runDialog)
    : m_runDialog(std::move(runDialog))
{}

TLabelSoftwareStandIn::~TLabelSoftwareStandIn() = default;

std::shared_ptr<IOleObject> TLabelSoftwareStandIn::CreateOleObject(const QString &progId)
{
    const bool addIn = progId == QString::fromLatin1(kProgID_DymoAddIn);
    // An unknown ProgID throws before any queue is looked for.
    if (!addIn && progId != QString::fromLatin1(kProgID_DymoLabels)) {
        OleCheck(CO_E_CLASSSTRING);
    }
    // The session is made once and then reused. If no queue exists, the throw leaves m_session
    // null, so the next call searches again.
    if (!m_session) {
        // The label software counts as installed while a LabelWriter queue exists.
        const QString queue = FindLabelWriterQueue();
        if (queue.isEmpty()) {
            throw EOleSysError("The label printer is not installed", E_FAIL);
        }
        m_session = std::make_shared<Session>(queue, m_runDialog);
    }
    if (addIn) {
        return std::make_shared<StandInAddIn>(m_session);
    }
    return std::make_shared<StandInLabels>(m_session);
}

}  // namespace tessary::print
