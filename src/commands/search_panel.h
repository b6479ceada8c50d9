// The search strip under the ribbon: typing narrows the card list by name or by notes.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tessary::store {
class TqelMemTable;
}

namespace tessary::commands {

class TSearchPanel : public QWidget
{
    Q_OBJECT

public:
    TSearchPanel(store::TqelMemTable &table, QWidget *parent = nullptr);

    QLabel *cxImage1 = nullptr;
    QLabel *cxLabel1 = nullptr;
    QLineEdit *edtSearch = nullptr;
    QLabel *cxLabel2 = nullptr;
    QComboBox *comboSearch = nullptr;

    // Called after every change of the search text that did not fail.
    std::function<void()> UpdateCommandStates;
    // Runs a handler inside the window's error guard.
    std::function<void(const std::function<void()> &)> guard;

    // On every change of the search text, typed, pasted or set by the program.
    void edtSearchPropertiesChange();
    // Moves the keyboard focus to the search box.
    void btnFindClick();
    // Empties the search text (which switches filtering off).
    void ClearSearch();

private:
    store::TqelMemTable &m_table;
};

}  // namespace tessary::commands
