// The label-software stand-in: the two automation objects of Dymo_TLB, implemented over a DYMO
// LabelWriter queue of CUPS. The label it holds is the 30252 Address label with one text object,
// "Address", that fills the label's imageable area.
#pragma once

#include "print/dymo_tlb.h"
#include "print/print_seams.h"

#include <QRectF>
#include <QStringList>

#include <memory>

class QPainter;
class QPrinter;

namespace tessary::print {

inline constexpr const char *kAddressLabelSizeKey = "w79h252";  // 30252 Address
inline constexpr const char *kLabelFontFamily = "Arial";
inline constexpr double kLabelLargestPointSize = 14;
inline constexpr double kLabelSmallestPointSize = 4;  // below this nobody can read it
inline constexpr double kLabelPointSizeStep = 0.5;

// The queue that prints address labels: a printer whose make and model contains "DYMO" and
// that offers the address label size. The default printer wins, else the first by name; empty
// when there is none (also when no CUPS server answers).
QString FindLabelWriterQueue();

// The address as printed: lines as typed (LF or CR LF breaks); an empty text has no lines.
QStringList AddressLines(const QString &text);

// The largest size from 14 pt down, in steps of 0.5 pt, at which every line fits into an area of
// that size in points; 0 when the lines do not fit even at 4 pt.
double FitAddressPointSize(const QStringList &lines, const QSizeF &areaPoints);

// The printable rectangle of a label in device pixels of the printer, whose page is already set
// up (size, orientation, full page): the page less the printer's margins, which are read in
// portrait and turned with the page when it is in landscape.
QRectF LabelPrintableRect(const QPrinter &printer);

// Paints the lines left-aligned and centred vertically in `area` (device pixels) at that size.
void PaintAddress(QPainter &painter,
                  const QRectF &area,
                  const QStringList &lines,
                  double pointSize);

// The factory of the stand-in. CreateOleObject succeeds for the two ProgIDs while a LabelWriter
// queue exists; the objects it creates share one current label.
class TLabelSoftwareStandIn : public Dymo_TLB::IOleObjectFactory
{
public:
    // `runDialog` shows the printer dialog when a print asks for it.
    explicit TLabelSoftwareStandIn(RunDialog runDialog);
    ~TLabelSoftwareStandIn() override;

    std::shared_ptr<Dymo_TLB::IOleObject> CreateOleObject(const QString &progId) override;

    class Session;

private:
    RunDialog m_runDialog;
    std::shared_ptr<Session> m_session;
};

}  // namespace tessary::print
