#include "app/card_list.h"

#include "app/qt_text.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace tessary::app {

int CardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CardListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const Entry &e = entry(index.row());
        return toQ(m_pendingRecord && e.record == m_pendingRecord ? std::string_view(m_pendingName)
                                                                  : m_source->name(e));
    }
    return {};
}

QVariant CardListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) {
        return QStringLiteral("Card Name");
    }
    return {};
}

Qt::ItemFlags CardListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CardListModel::List::add(const store::TqelMemTable &table,
                              store::TqelRecord *record,
                              const store::TField *nameField,
                              std::uint32_t position)
{
    Entry e{record, table.BookmarkOf(*record), static_cast<std::uint32_t>(names.size()), 0,
            position};
    if (nameField) {
        const std::string_view name = table.StoredText(*record, *nameField);
        names += name;
        e.nameLength = static_cast<std::uint32_t>(name.size());
    }
    entries.push_back(e);
}

namespace {

// A card of a sort: its name's first sixteen bytes as two numbers (big-endian, zeros past the
// end, so the numbers compare as the bytes do) and its place in the list before the sort.
struct SortKey
{
    std::uint64_t head;
    std::uint64_t tail;
    std::uint32_t index;
};

std::uint64_t BytesAt(std::string_view name, std::size_t from)
{
    if (name.size() >= from + 8) {
        std::uint64_t raw;
        std::memcpy(&raw, name.data() + from, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(raw) : raw;
    }
    std::uint64_t bytes = 0;
    for (std::size_t i = from; i < from + 8; ++i) {
        bytes = (bytes << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0U);
    }
    return bytes;
}

// Orders the keys by (head, tail), keeping the order of equal ones: eleven bits at a time from
// the last, each a count and one move of every key. A million names are ordered several times
// faster so than by comparing them, which reads each name again at every step.
void RadixSort(std::vector<SortKey> &keys)
{
    constexpr unsigned kBits = 11;
    std::vector<SortKey> moved(keys.size());
    std::vector<std::uint32_t> start(std::size_t{1} << kBits);
    for (const bool head : {false, true}) {
        for (unsigned shift = 0; shift < 64; shift += kBits) {
            const auto digit = [&](const SortKey &k) {
                return static_cast<std::size_t>(((head ? k.head : k.tail) >> shift) &
                                                ((1U << kBits) - 1));
            };
            std::fill(start.begin(), start.end(), 0);
            for (const SortKey &k : keys) {
                ++start[digit(k)];
            }
            if (start[digit(keys.front())] == keys.size()) {
                continue;  // the same digit everywhere: nothing moves
            }
            std::uint32_t sum = 0;
            for (std::uint32_t &s : start) {
                sum += std::exchange(s, sum);
            }
            for (const SortKey &k : keys) {
                moved[start[digit(k)]++] = k;
            }
            keys.swap(moved);
        }
    }
}

}  // namespace

void CardListModel::List::sort()
{
    order.clear();
    if (entries.empty()) {
        return;
    }
    std::vector<SortKey> keys(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view n = name(entries[i]);
        keys[i] = {BytesAt(n, 0), BytesAt(n, 8), static_cast<std::uint32_t>(i)};
    }
    RadixSort(keys);
    // Names that agree in their first sixteen bytes are ordered by the whole name.
    for (std::size_t run = 0; run < keys.size();) {
        std::size_t end = run + 1;
        while (end < keys.size() && keys[end].head == keys[run].head &&
               keys[end].tail == keys[run].tail) {
            ++end;
        }
        if (end - run > 1) {
            std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
                             keys.begin() + static_cast<std::ptrdiff_t>(end),
                             [this](const SortKey &a, const SortKey &b) {
                                 return name(entries[a.index]) < name(entries[b.index]);
                             });
        }
        run = end;
    }
    // The entries stay where they are: moving a million of them to their places costs more
    // than the sort.
    order.resize(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        order[k] = keys[k].index;
    }
}

CardListModel::Row CardListModel::row(int i) const
{
    const Entry &e = entry(i);
    return {std::string(m_source->name(e)), e.record, e.bookmark, e.position};
}

void CardListModel::setPendingName(const store::TqelRecord *record, const std::string &name)
{
    m_pendingRecord = record;
    m_pendingName = name;
    const int r = rowOf(record);
    if (r >= 0) {
        emit dataChanged(index(r, 0), index(r, 0));
    }
}

void CardListModel::buildAll(store::TqelMemTable &table)
{
    const store::TField *name = table.FindField("NAME");
    const std::vector<store::TqelRecord *> &order = table.RowOrder();
    m_all = List();
    m_all.entries.reserve(order.size());
    std::size_t length = 0;
    for (const store::TqelRecord *record : order) {
        length += name ? table.StoredText(*record, *name).size() : 0;
    }
    m_all.names.reserve(length);
    for (std::size_t i = 0; i < order.size(); ++i) {
        m_all.add(table, order[i], name, static_cast<std::uint32_t>(i));
    }
    m_all.sort();
    m_allAt.assign(m_all.order.size(), 0);
    for (std::size_t k = 0; k < m_all.order.size(); ++k) {
        m_allAt[m_all.order[k]] = static_cast<std::uint32_t>(k);
    }
    m_allVersion = table.ContentVersion();
    m_allValid = true;
}

void CardListModel::pickVisible(const store::TqelMemTable &table,
                                const std::vector<store::TqelRecord *> &visible)
{
    const std::vector<store::TqelRecord *> &order = table.RowOrder();
    m_rows.reserve(visible.size());
    if (visible.size() == order.size()) {  // no card hidden
        for (std::size_t k = 0; k < m_all.entries.size(); ++k) {
            m_rows.push_back(static_cast<std::uint32_t>(k));
        }
        return;
    }
    // The visible cards are the row order with some left out: one walk over both lists marks
    // their places without reading a card, then the sorted rows are picked by place. A keystroke
    // thus costs a few bytes per card, not a trip to each card in memory.
    // Both loops step without a branch per card: whether a card is shown follows no pattern a
    // processor could guess, and a wrong guess per card costs more than the rest of the loop.
    m_shown.assign(order.size(), 0);
    std::size_t v = 0;
    for (std::size_t p = 0; p < order.size() && v < visible.size(); ++p) {
        const bool shown = order[p] == visible[v];
        m_shown[p] = shown;
        v += shown;
    }
    if (v == visible.size()) {
        m_rows.resize(visible.size());
        std::size_t picked = 0;
        for (std::size_t k = 0; k < m_all.order.size() && picked < m_rows.size(); ++k) {
            m_rows[picked] = static_cast<std::uint32_t>(k);
            picked += m_shown[m_all.order[k]];
        }
        return;
    }
    for (std::size_t k = 0; k < m_all.entries.size(); ++k) {  // not in row order: ask the table
        if (table.InVisibleRecords(*m_all.at(k).record)) {
            m_rows.push_back(static_cast<std::uint32_t>(k));
        }
    }
}

void CardListModel::reload(store::TqelMemTable &table)
{
    if (table.Active()) {
        table.VisibleRecords();
        // The same list of the same cards as shown (the cursor moved, say): nothing to redo.
        if (table.VisibleRecordsKept() && m_source == &m_all && m_allValid &&
            m_allVersion == table.ContentVersion() && !m_pendingRecord &&
            m_rowsFromVisible == table.VisibleRecordsStamp()) {
            return;
        }
    }
    beginResetModel();
    m_pendingRecord = nullptr;
    m_rows.clear();
    m_rowsFromVisible.reset();
    if (table.Active()) {
        const std::vector<store::TqelRecord *> &visible = table.VisibleRecords();
        if (table.VisibleRecordsKept()) {
            if (!m_allValid || m_allVersion != table.ContentVersion()) {
                buildAll(table);
            }
            m_source = &m_all;
            pickVisible(table, visible);
            m_rowsFromVisible = table.VisibleRecordsStamp();
        } else {
            const store::TField *name = table.FindField("NAME");
            m_visible = List();
            for (store::TqelRecord *record : visible) {
                m_visible.add(table, record, name, 0);
            }
            m_visible.sort();
            m_source = &m_visible;
            for (std::size_t i = 0; i < m_visible.entries.size(); ++i) {
                m_rows.push_back(static_cast<std::uint32_t>(i));
            }
        }
    } else {
        m_allValid = false;
    }
    endResetModel();
}

std::vector<CardListModel::Row> CardListModel::rows() const
{
    std::vector<Row> out;
    out.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        out.push_back(row(static_cast<int>(i)));
    }
    return out;
}

int CardListModel::rowOf(const store::TqelRecord *record) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_source->at(m_rows[i]).record == record) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CardListModel::rowOfCurrent(const store::TqelMemTable &table) const
{
    const store::TqelRecord *record = table.CurrentRecord();
    if (!record) {
        return -1;
    }
    const int position = table.RecNo() - 1;
    if (m_source != &m_all || !m_allValid || m_allVersion != table.ContentVersion() ||
        position < 0 || static_cast<std::size_t>(position) >= m_allAt.size() ||
        m_all.at(m_allAt[static_cast<std::size_t>(position)]).record != record) {
        return rowOf(record);
    }
    // m_rows holds indexes into m_all in increasing order.
    const std::uint32_t k = m_allAt[static_cast<std::size_t>(position)];
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), k);
    return it != m_rows.end() && *it == k ? static_cast<int>(it - m_rows.begin()) : -1;
}

TCardGrid::TCardGrid(store::TqelMemTable &table, QWidget *parent)
    : QTableView(parent)
    , m_table(table)
{
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsClickable(false);
    setShowGrid(false);
    setWordWrap(false);
    setAccessibleName(QStringLiteral("Card Name"));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                rowFocused(current);
            });
    m_table.AttachLink(this);
    reload();
}

TCardGrid::~TCardGrid()
{
    m_table.DetachLink(this);
}

void TCardGrid::reload()
{
    m_syncing = true;
    m_model.reload(m_table);
    m_syncing = false;
    followCurrent();
    setAccessibleDescription(emptyText());
}

QString TCardGrid::emptyText() const
{
    if (m_model.rowCount() == 0 && m_table.Active() && m_table.Filtered()) {
        return QStringLiteral("No matching cards");
    }
    return QString();
}

void TCardGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    const QString text = emptyText();
    if (!text.isEmpty()) {
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(viewport()->rect().adjusted(4, 8, -4, -4),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
}

void TCardGrid::followCurrent()
{
    const int row = m_model.rowOfCurrent(m_table);
    m_syncing = true;
    if (row >= 0) {
        const QModelIndex index = m_model.index(row, 0);
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    m_syncing = false;
}

void TCardGrid::rowFocused(const QModelIndex &current)
{
    if (m_syncing || !current.isValid()) {
        return;
    }
    const CardListModel::Row &row = m_model.row(current.row());
    auto go = [this, record = row.record, bookmark = row.bookmark] {
        if (record != m_table.CurrentRecord()) {
            m_table.GotoBookmark(bookmark);
        }
    };
    if (guard) {
        guard(go);
    } else {
        go();
    }
    followCurrent();
}

void TCardGrid::DataEvent(store::TDataEvent event, std::intptr_t info)
{
    switch (event) {
        case store::deDataSetChange:
            reload();
            break;
        case store::deDataSetScroll:
            followCurrent();
            break;
        case store::deFieldChange: {
            // A rename shows in the list at once; the list sorts it into place once posted.
            const auto *field = reinterpret_cast<const store::TField *>(info);
            if (m_table.State() == store::dsEdit && field && field->FieldName() == "NAME") {
                m_model.setPendingName(m_table.CurrentRecord(), field->AsString());
            }
            break;
        }
        case store::deUpdateState:
            if (m_table.State() == store::dsBrowse) {
                m_model.setPendingName(nullptr, {});
            }
            break;
        default:
            break;
    }
}

}  // namespace tessary::app
