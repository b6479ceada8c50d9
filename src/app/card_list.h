// The card list: a table view over a model that holds its own copy of the visible cards' names,
// sorted by the bytes of the UTF-8 name (code-point order, letter case significant). Its
// focused row and the card table's current card follow each other both ways.
#pragma once

#include "store/dataset.h"
#include "store/memtable.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace tessary::app {

class CardListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Row
    {
        std::string name;
        store::TqelRecord *record = nullptr;  // compared only; never read through
        store::TBookmark bookmark;
        std::uint32_t position = 0;  // in the table's row order when the list was built
    };

    explicit CardListModel(QObject *parent = nullptr)
        : QAbstractTableModel(parent)
    {}

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces the rows by the visible cards of the table, sorted. All names are sorted once per
    // change of the cards; a change of the search then only picks the visible ones, in order.
    void reload(store::TqelMemTable &table);

    const Row &row(int i) const { return (*m_source)[m_rows[static_cast<std::size_t>(i)]]; }

    int rowOf(const store::TqelRecord *record) const;
    // The row of the table's current card; without a scan while the list holds the table's
    // present cards.
    int rowOfCurrent(const store::TqelMemTable &table) const;
    std::vector<Row> rows() const;
    // Shows a name not posted yet for the row of `record` (a rename in progress); null clears.
    void setPendingName(const store::TqelRecord *record, const std::string &name);

private:
    static void sortByName(std::vector<Row> &rows);
    void buildAll(store::TqelMemTable &table);
    void pickVisible(const store::TqelMemTable &table,
                     const std::vector<store::TqelRecord *> &visible);

    std::vector<Row> m_all;  // every card, sorted, for m_allVersion of the table's content
    std::vector<std::uint32_t> m_allAt;        // per place in the row order: its index in m_all
    std::vector<std::uint32_t> m_allPosition;  // per index in m_all: its place in the row order
    std::vector<std::uint8_t> m_shown;         // per place in the row order: visible now
    std::uint64_t m_allVersion = 0;
    bool m_allValid = false;
    std::vector<Row> m_visible;  // used when the table does not keep its visible list
    const std::vector<Row> *m_source = &m_all;
    std::vector<std::uint32_t> m_rows;  // indexes into *m_source
    const store::TqelRecord *m_pendingRecord = nullptr;
    std::string m_pendingName;
};

class TCardGrid : public QTableView, private store::TDataLink
{
    Q_OBJECT

public:
    TCardGrid(store::TqelMemTable &table, QWidget *parent = nullptr);
    ~TCardGrid() override;

    CardListModel &model() { return m_model; }

    // Runs a handler inside the error guard of the window.
    std::function<void(const std::function<void()> &)> guard;
    // Reloads the names and focuses the table's current card.
    void reload();
    // Focuses the row of the table's current card.
    void followCurrent();

private:
    void DataEvent(store::TDataEvent event, std::intptr_t info) override;
    void rowFocused(const QModelIndex &current);

    store::TqelMemTable &m_table;
    CardListModel m_model;
    bool m_syncing = false;
};

}  // namespace tessary::app
