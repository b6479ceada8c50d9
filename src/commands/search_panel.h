// The search strip under the ribbon: typing narrows the card list by name or by notes.
#pragma once

#include "file/search_text.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace tessary::store {
class TqelMemTable;
}

namespace tessary::commands {

class SearchRun;

class TSearchPanel : public QWidget
{
    Q_OBJECT

public:
    TSearchPanel(store::TqelMemTable &table, QWidget *parent = nullptr);
    ~TSearchPanel() override;

    QLabel *cxImage1 = nullptr;
    QLabel *cxLabel1 = nullptr;
    QLineEdit *edtSearch = nullptr;
    QLabel *cxLabel2 = nullptr;
    QComboBox *comboSearch = nullptr;
    // Beside the Look In box: why the typed text cannot be searched for (empty when it can).
    QLabel *lblSearchError = nullptr;

    // Called after every change of the search text that did not fail.
    std::function<void()> UpdateCommandStates;
    // Runs a handler inside the window's error guard.
    std::function<void(const std::function<void()> &)> guard;

    // On every change of the search text, typed, pasted or set by the program. An empty text,
    // and any text on a table of fewer than SliceRows() cards, is searched at once. A longer
    // table is searched in slices between keystrokes: the table keeps showing the last result
    // until the search of the latest text has tested every card, and a search for a text that
    // has changed since is dropped; the table then holds what searching at once leaves, and
    // UpdateCommandStates runs. A text that extends the last one searched (no wildcard in it)
    // tests only the cards that one found. A text that makes an invalid pattern changes nothing
    // but lblSearchError: the list stays as it was and the keyboard stays in the box.
    void edtSearchPropertiesChange();

    // True while a search runs in slices.
    bool Searching() const { return m_run != nullptr; }

    // While held (a save reads the table on another thread), a change of the text is only
    // noted, and the table is not touched; releasing searches the text then.
    void SetHeld(bool held);
    // The filter whose result the table shows, as the panel set it; empty when it shows every
    // card or the last search failed.
    std::string ShownFilter() const;

    // Tables of at least this many cards are searched in slices (default 32768). Tests lower it;
    // 0 restores the default.
    static std::size_t SliceRows();
    static void SetSliceRows(std::size_t rows);
    // Moves the keyboard focus to the search box; then, when the text there makes an invalid
    // pattern, raises its error for the error box.
    void btnFindClick();
    // Empties the search text (which switches filtering off).
    void ClearSearch();

private:
    // Starts or narrows a search in slices; false when this text is to be searched at once.
    bool StartSlices(const std::string &typed, file::SearchField field);
    void RunSlice();
    void SearchAtOnce(const std::string &typed, file::SearchField field);
    void StopSlices();

    store::TqelMemTable &m_table;
    QTimer *m_slices = nullptr;
    std::unique_ptr<SearchRun> m_run;
    std::string m_runTyped;  // the text m_run searches for
    file::SearchField m_runField = file::SearchField::Names;
    // The last search handed to the table, while the table still shows its result.
    std::string m_shownTyped;
    file::SearchField m_shownField = file::SearchField::Names;
    std::uint64_t m_shownVersion = 0;
    bool m_shownValid = false;
    bool m_held = false;
    bool m_changedWhileHeld = false;
};

}  // namespace tessary::commands
