// The print preview of the card report: modal, maximized, at 150 % zoom, with an outline of the
// report and its pages, a Print button (printer dialog, then the printer) and Export PDF.
#pragma once

#include "print/card_report.h"
#include "print/print_seams.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessary::print {

class TPageStrip;

class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kDefaultZoom = 150;  // percent

    // `runDialog` shows the printer and file dialogs; `guard` wraps the button handlers.
    TfrmPreview(const TCardReport &report,
                RunDialog runDialog,
                Guard guard,
                QWidget *parent = nullptr);
    ~TfrmPreview() override;

    int zoom() const { return m_zoom; }

    void setZoom(int percent);
    // The page whose top is in view (0-based).
    int visiblePage() const;
    // Brings a page's top into view.
    void showPage(int page);

    // Shows the printer dialog ("Default" printer, job "Report") and prints when it is accepted.
    void btnPrintClick();
    // Asks for a file name and writes the report there as PDF.
    void btnExportPdfClick();

    QTreeWidget *treeOutline = nullptr;
    QScrollArea *scrollPages = nullptr;
    QComboBox *comboZoom = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnExportPdf = nullptr;
    QPushButton *btnClose = nullptr;

private:
    void setupToolBar(QWidget *bar);
    void setupOutline();
    void outlineSelected(QTreeWidgetItem *item);

    const TCardReport &m_report;
    RunDialog m_runDialog;
    Guard m_guard;
    TPageStrip *m_strip = nullptr;
    int m_zoom = kDefaultZoom;
};

// Shows the card report of these texts in the preview, modally; returns when it closes.
void PreviewCardReport(QWidget *parent,
                       const QString &mailingAddress,
                       const QString &notes,
                       const RunDialog &runDialog,
                       const Guard &guard);

}  // namespace tessary::print
