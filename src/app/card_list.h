// The card list: a table view over a model that holds its own copy of the visible cards' names,
// sorted by the bytes of the UTF-8 name (code-point order, letter case significant). Its
// focused row and the card table's current card follow each other both ways.
#pragma once

#include "store/dataset.h"
#include "store/memtable.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::app {

class CardListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // One row as the callers see it.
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

    Row row(int i) const;

    int rowOf(const store::TqelRecord *record) const;
    // The row of the table's current card; without a scan while the list holds the table's
    // present cards.
    int rowOfCurrent(const store::TqelMemTable &table) const;
    std::vector<Row> rows() const;
    // Shows a name not posted yet for the row of `record` (a rename in progress); null clears.
    void setPendingName(const store::TqelRecord *record, const std::string &name);

private:
    // A card of a list, its name kept in the list's text: one block for all names instead of one
    // per name halves what the list costs at a hundred thousand cards.
    struct Entry
    {
        store::TqelRecord *record = nullptr;
        store::TBookmark bookmark;
        std::uint32_t nameStart = 0;
        std::uint32_t nameLength = 0;
        std::uint32_t position = 0;  // in the table's row order when the list was built
    };

    struct List
    {
        std::string names;                 // every name, one after another
        std::vector<Entry> entries;        // in the order they were added
        std::vector<std::uint32_t> order;  // indexes into entries, by name once sorted

        std::string_view name(const Entry &e) const
        {
            return std::string_view(names).substr(e.nameStart, e.nameLength);
        }

        // The k-th entry by name.
        const Entry &at(std::size_t k) const { return entries[order[k]]; }

        void add(const store::TqelMemTable &table,
                 store::TqelRecord *record,
                 const store::TField *nameField,
                 std::uint32_t position);
        // Plain byte order of the UTF-8 names; equal names keep the order they were added in.
        void sort();
    };

    const Entry &entry(int i) const
    {
        return m_source->at(m_rows[static_cast<std::size_t>(i)]);
    }

    void buildAll(store::TqelMemTable &table);
    void pickVisible(const store::TqelMemTable &table,
                     const std::vector<store::TqelRecord *> &visible);

    List m_all;  // every card, sorted, for m_allVersion of the table's content
    // Per place in the row order: its index by name in m_all. The reverse is m_all.order, as
    // m_all holds the cards in row order.
    std::vector<std::uint32_t> m_allAt;
    std::vector<std::uint8_t> m_shown;         // per place in the row order: visible now
    std::uint64_t m_allVersion = 0;
    bool m_allValid = false;
    List m_visible;  // used when the table does not keep its visible list
    const List *m_source = &m_all;
    std::vector<std::uint32_t> m_rows;  // indexes by name into m_source (see List::at)
    // The table's visible list m_rows was picked from (its stamp), while that list is kept.
    std::optional<std::uint64_t> m_rowsFromVisible;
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
    // What the empty list says: "No matching cards" while a search lets no card through, so that
    // it is not taken for an empty card file; empty otherwise.
    QString emptyText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void DataEvent(store::TDataEvent event, std::intptr_t info) override;
    void rowFocused(const QModelIndex &current);

    store::TqelMemTable &m_table;
    CardListModel m_model;
    bool m_syncing = false;
};

}  // namespace tessary::app
