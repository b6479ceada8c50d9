/*
 * Runs the search bar, a Find box with a Look In choice of names or contents. Each change of the
 * text checks the pattern and then either filters the table at once or, for large tables, searches
 * in slices of about 6 ms driven by a zero-interval timer. When the new text narrows the previous
 * one, the running search narrows in place, or a new one starts from the cards already shown. The
 * m_shown fields describe the filter last applied, and m_run is the sliced search in progress.
 * SetHeld pauses searching and runs it again on release.
 */
#include "commands/search_panel.h"

#include "commands/search_run.h"
#include "file/search_text.h"
#include "store/errors.h"
#include "store/filter/filter.h"
#include "store/memtable.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <atomic>

namespace tessary::commands {

namespace {

// Below this many cards a search takes well under a millisecond per ten thousand cards, so a
// whole search fits in one frame and runs at once.
constexpr std::size_t kDefaultSliceRows = 32768;
// Atomic, so SetSliceRows can change the threshold; relaxed ordering suffices because only the
// value itself is read.
std::atomic<std::size_t> g_sliceRows{kDefaultSliceRows};

// The work of one slice: short enough that a key waiting behind it is answered within a frame.
constexpr auto kSliceBudget = std::chrono::milliseconds(6);

}  // namespace

std::size_t TSearchPanel::SliceRows()
{
    return g_sliceRows.load(std::memory_order_relaxed);
}

void TSearchPanel::SetSliceRows(std::size_t rows)
{
    // Zero restores the default of 32768 rows.
    g_sliceRows.store(rows == 0 ? kDefaultSliceRows : rows, std::memory_order_relaxed);
}

TSearchPanel::TSearchPanel(store::TqelMemTable &table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    setObjectName(QStringLiteral("pnlSearch"));
    setFixedHeight(26);
    cxImage1 = new QLabel(this);
    // The theme's magnifier, else the one shipped with the program's pictures.
    cxImage1->setPixmap(QIcon::fromTheme(QStringLiteral("edit-find"),
                                         QIcon(QStringLiteral(":/icons/actions/16/edit-find.png")))
                            .pixmap(16, 16));
    cxImage1->setEnabled(false);
    cxImage1->setGeometry(7, 2, 16, 16);
    cxLabel1 = new QLabel(QStringLiteral("Find:"), this);
    cxLabel1->move(28, 5);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setAccessibleName(QStringLiteral("Find"));
    edtSearch->setGeometry(58, 2, 121, 21);
    edtSearch->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid red; }"));
    cxLabel1->setBuddy(edtSearch);
    cxLabel2 = new QLabel(QStringLiteral("Look In:"), this);
    cxLabel2->move(192, 5);
    comboSearch = new QComboBox(this);
    comboSearch->setObjectName(QStringLiteral("comboSearch"));
    comboSearch->setAccessibleName(QStringLiteral("Look In"));
    comboSearch->addItems({QStringLiteral("Card Names"), QStringLiteral("Card Contents")});
    comboSearch->setGeometry(239, 2, 121, 21);
    cxLabel2->setBuddy(comboSearch);
    lblSearchError = new QLabel(this);
    lblSearchError->setObjectName(QStringLiteral("lblSearchError"));
    lblSearchError->setTextFormat(Qt::PlainText);
    lblSearchError->setGeometry(370, 5, 600, 16);
    lblSearchError->setAccessibleName(QStringLiteral("Find error"));
    QPalette palette = lblSearchError->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    lblSearchError->setPalette(palette);
    setTabOrder(edtSearch, comboSearch);
    // Each slice runs once the events waiting (the key, its paint) have been handled.
    m_slices = new QTimer(this);
    m_slices->setInterval(0);
    connect(m_slices, &QTimer::timeout, this, [this] {
        // When a guard is set, every slice and text change runs inside it.
        if (guard) {
            guard([this] {
                RunSlice();
            });
        } else {
            RunSlice();
        }
    });
    connect(edtSearch, &QLineEdit::textChanged, this, [this] {
        if (guard) {
            guard([this] {
                edtSearchPropertiesChange();
            });
        } else {
            edtSearchPropertiesChange();
        }
    });
}

TSearchPanel::~TSearchPanel() = default;

void TSearchPanel::SetHeld(bool held)
{
    // A search in flight is dropped and marked to run again, since the table may change while
    // held.
    if (held && m_run) {
        StopSlices();  // searched again, from the start, once released
        m_changedWhileHeld = true;
    }
    m_held = held;
    // On release the search runs once with the box's current text and choice.
    if (!held && m_changedWhileHeld) {
        m_changedWhileHeld = false;
        edtSearchPropertiesChange();
    }
}

std::string TSearchPanel::ShownFilter() const
{
    // This is empty when no filter from this panel is known to be applied.
    return m_shownValid ? file::SearchFilterText(m_shownTyped, m_shownField) : std::string();
}

void TSearchPanel::edtSearchPropertiesChange()
{
    if (m_held) {
        StopSlices();
        m_changedWhileHeld = true;
        return;
    }
    const QString text = edtSearch->text();
    // The choice is read from the combo's shown text, so it must match the item text added in the
    // constructor.
    const bool byName = comboSearch->currentText() == QStringLiteral("Card Names");
    const file::SearchField field = byName ? file::SearchField::Names : file::SearchField::Contents;
    const std::string typed = text.toUtf8().toStdString();
    try {
        file::CheckSearchPattern(typed);
    } catch (const store::EMaskException &e) {
        // Typing goes on: the message waits beside the box instead of taking the keyboard.
        lblSearchError->setText(QString::fromUtf8(e.what()));
        return;
    }
    lblSearchError->clear();
    // An empty text, a small table or a filter unfit for slices falls through to a search at once;
    // an empty text turns the filter off.
    if (!typed.empty() && StartSlices(typed, field)) {
        return;
    }
    StopSlices();
    SearchAtOnce(typed, field);
}

void TSearchPanel::SearchAtOnce(const std::string &typed, file::SearchField field)
{
    // This is cleared first, so if applying the filter throws, no stale shown filter remains for a
    // later search to narrow from.
    m_shownValid = false;
    if (typed.empty()) {
        m_table.SetFiltered(false);
    } else {
        m_table.SetFilter(file::SearchFilterText(typed, field));
        m_table.SetFiltered(true);
        m_shownTyped = typed;
        m_shownField = field;
        // The table's version is kept, so a later narrowing can tell whether the cards changed
        // since.
        m_shownVersion = m_table.ContentVersion();
        m_shownValid = true;
    }
    if (UpdateCommandStates) {
        UpdateCommandStates();
    }
}

bool TSearchPanel::StartSlices(const std::string &typed, file::SearchField field)
{
    // Below SliceRows cards the search runs at once. For example, 10000 cards against the default
    // of 32768 search at once.
    if (!m_table.Active() || m_table.RowOrder().size() < SliceRows()) {
        return false;
    }
    std::string filterText = file::SearchFilterText(typed, field);
    std::unique_ptr<store::filter::TqelFilterExpression> expression;
    try {
        expression = store::filter::ParseFilter(filterText, m_table, m_table.FilterOptions());
    } catch (...) {
        return false;  // searched at once, which reports the fault as it always has
    }
    // Filters that do not test each record are left to the table.
    if (!expression->EvaluatesOnRecords()) {
        return false;
    }
    const std::uint64_t version = m_table.ContentVersion();
    // The running search narrows only if the cards are unchanged, the field is the same, and the
    // new text narrows the one it runs.
    if (m_run && m_run->Version() == version && m_runField == field &&
        SearchNarrows(m_runTyped, typed)) {
        m_run->Narrow(std::move(filterText), std::move(expression));
    } else {
        // The cards the table shows for a shorter text are all the cards that can pass.
        const bool narrows = m_shownValid && m_shownField == field && m_shownVersion == version &&
                             m_table.Filtered() && m_table.VisibleRecordsKept() &&
                             m_table.Filter() == file::SearchFilterText(m_shownTyped, field) &&
                             SearchNarrows(m_shownTyped, typed);
        // A narrowing search starts from the visible cards, and any other from every row in order.
        m_run = std::make_unique<SearchRun>(std::move(filterText), std::move(expression),
                                            narrows ? m_table.VisibleRecords() : m_table.RowOrder(),
                                            version);
    }
    m_runTyped = typed;
    m_runField = field;
    // The first slice runs after the events already waiting.
    m_slices->start();
    return true;
}

void TSearchPanel::RunSlice()
{
    // A timer tick left over after a stop or hold does nothing but stop the timer.
    if (!m_run || m_held) {
        m_slices->stop();
        return;
    }
    // If the cards or the table changed under the run, its result would be wrong, so the text is
    // searched anew.
    if (!m_table.Active() || m_run->Version() != m_table.ContentVersion()) {
        StopSlices();  // the cards changed under the search: search the text again
        edtSearchPropertiesChange();
        return;
    }
    bool done = false;
    try {
        // Step works for about the budget and returns true once every card is tested.
        done = m_run->Step(kSliceBudget);
    } catch (...) {
        // A card the expression cannot test: searching at once raises the same error.
        const std::string typed = m_runTyped;
        const file::SearchField field = m_runField;
        StopSlices();
        SearchAtOnce(typed, field);
        return;
    }
    if (!done) {
        return;
    }
    // The run is moved out of m_run, so no run is in flight while its result is applied; it is
    // freed at the end of the method.
    const std::unique_ptr<SearchRun> run = std::move(m_run);
    m_slices->stop();
    m_shownValid = false;
    m_table.SetFilterPassing(run->FilterText(), run->TakePassing(), run->Version());
    m_shownTyped = m_runTyped;
    m_shownField = m_runField;
    // The version is read after the filter is applied, so it matches what a later narrowing
    // compares against.
    m_shownVersion = m_table.ContentVersion();
    m_shownValid = true;
    if (UpdateCommandStates) {
        UpdateCommandStates();
    }
}

void TSearchPanel::StopSlices()
{
    m_slices->stop();
    m_run.reset();
}

void TSearchPanel::btnFindClick()
{
    edtSearch->setFocus(Qt::ShortcutFocusReason);
    edtSearch->selectAll();
    // With an error shown, the check runs again, so the pattern's exception reaches this command's
    // caller.
    if (!lblSearchError->text().isEmpty()) {
        file::CheckSearchPattern(edtSearch->text().toUtf8().toStdString());
    }
}

void TSearchPanel::ClearSearch()
{
    // When the box held text, this fires textChanged, which searches with an empty text and turns
    // the filter off.
    edtSearch->setText(QString());
}

}  // namespace tessary::commands
