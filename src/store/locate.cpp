// Locate: the first visible record in row order whose key fields equal the key by the locate
// compare rules. A card's number or name is found through the table's lookup index; any other key
// by a walk over the row order.
#include "store/collation.h"
#include "store/datetime.h"
#include "store/errors.h"
#include "store/memtable.h"
#include "store/text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::store {

namespace {

std::int32_t KeyInteger(const TVariant &v)
{
    if (v.IsInteger()) {
        if (v.Integer() < INT32_MIN || v.Integer() > INT32_MAX) {
            throw EConvertError("'" + std::to_string(v.Integer()) +
                                "' is not a valid integer value");
        }
        return static_cast<std::int32_t>(v.Integer());
    }
    if (v.IsFloat()) {
        const double d = std::round(v.Float());
        if (!std::isfinite(d) || d < INT32_MIN || d > INT32_MAX) {
            throw EConvertError("Invalid variant type conversion");
        }
        return static_cast<std::int32_t>(d);
    }
    const std::string &text = v.Text();
    try {
        std::size_t used = 0;
        const long long n = std::stoll(text, &used);
        if (used == text.size() && n >= INT32_MIN && n <= INT32_MAX) {
            return static_cast<std::int32_t>(n);
        }
    } catch (const std::exception &) {
    }
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// Fills one key field of the key record from a locate value; null or empty leaves it null.
void SetKeyValue(TqelFieldValue &key, const TField &field, const TVariant &v)
{
    if (v.IsNull() || v.IsArray() || (v.IsText() && v.Text().empty())) {
        return;
    }
    switch (field.DataType()) {
        case ftString: {
            std::string text;
            if (v.IsText()) {
                text = v.Text();
            } else if (v.IsInteger()) {
                text = std::to_string(v.Integer());
            } else {
                text = std::to_string(v.Float());
            }
            key.StoreText(Utf8Left(UpToZero(text), static_cast<std::size_t>(field.Size())));
            break;
        }
        case ftAutoInc:
            key.SetInteger(KeyInteger(v));
            break;
        case ftDateTime: {
            double days = 0;
            if (v.IsText()) {
                if (!ParseDateTime(v.Text(), days)) {
                    throw EConvertError("'" + v.Text() + "' is not a valid date and time");
                }
            } else {
                days = v.IsInteger() ? static_cast<double>(v.Integer()) : v.Float();
            }
            key.SetMSecs(DateTimeToMSecs(days));
            break;
        }
        default:
            break;
    }
}

bool KeyMatches(const TqelRecord &record, const TqelFieldList &keys, const TqelRecord &keyRecord)
{
    for (std::size_t k = 0; k < keys.Count(); ++k) {
        const TField &field = *keys.Field(k);
        const auto index = static_cast<std::size_t>(field.Index());
        const TqelFieldValue &value = record.Values[index];
        const TqelFieldValue &key = keyRecord.Values[index];
        if (!value.HasValue || !key.HasValue) {
            if (value.HasValue != key.HasValue) {
                return false;
            }
            continue;
        }
        switch (field.DataType()) {
            case ftAutoInc:
                if (value.Int != key.Int) {
                    return false;
                }
                break;
            case ftDateTime:
                if (value.MSecs - key.MSecs != 0) {
                    return false;
                }
                break;
            case ftString: {
                std::string_view text = value.Text;
                if (keys.Options(k) & loPartialKey) {
                    text = text.substr(0, Utf8PrefixBytes(text, Utf8Length(key.Text)));
                }
                if (!TextEqual(text, key.Text, keys.Options(k) & loCaseInsensitive)) {
                    return false;
                }
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// The key of one locate and the test of a stored record against it.
class TKeyMatcher
{
public:
    TKeyMatcher(const TqelFieldList &keys, const TqelRecord &keyRecord, std::size_t fieldCount)
        : m_keys(keys)
        , m_keyRecord(keyRecord)
        , m_firstIndex(static_cast<std::size_t>(keys.Field(0)->Index()))
        , m_inside(TqelValues::FitInside(fieldCount))
    {
        // The common lookup, one name compared exactly (the duplicate-name check of New and
        // Rename): with a printable ASCII key, a different name can only match when it holds
        // other characters, so most cards are decided by comparing bytes alone.
        const TqelFieldValue &firstKey = keyRecord.Values[m_firstIndex];
        m_plainText = keys.Count() == 1 && keys.Field(0)->DataType() == ftString &&
                      keys.Options(0) == 0 && firstKey.HasValue && PrintableAscii(firstKey.Text);
    }

    bool Matches(const TqelRecord &record) const
    {
        if (!m_plainText) {
            return KeyMatches(record, m_keys, m_keyRecord);
        }
        const TqelFieldValue &key = m_keyRecord.Values[m_firstIndex];
        const TqelFieldValue &value =
            m_inside ? record.Values.Inside(m_firstIndex) : record.Values[m_firstIndex];
        return value.HasValue &&
               (value.Text.View() == key.Text.View() ||
                (!PrintableAscii(value.Text) && TextEqual(value.Text, key.Text, false)));
    }

    // The first row in [from, to) that matches, or `to`.
    std::size_t FindMatch(const std::vector<TqelRecord *> &rows,
                          std::size_t from,
                          std::size_t to) const
    {
        // The cards are looked at one after another in a known order: asking for the ones a
        // little ahead keeps a long table from waiting on memory at every card.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = from; i < to; ++i) {
            if (m_inside && i + kAhead < to) {
                // Both ends of the value: it may straddle two lines.
                const auto *value =
                    reinterpret_cast<const char *>(&rows[i + kAhead]->Values.Inside(m_firstIndex));
                __builtin_prefetch(value);
                __builtin_prefetch(value + sizeof(TqelFieldValue) - 1);
            }
            if (Matches(*rows[i])) {
                return i;
            }
        }
        return to;
    }

private:
    const TqelFieldList &m_keys;
    const TqelRecord &m_keyRecord;
    std::size_t m_firstIndex;
    bool m_inside;
    bool m_plainText = false;
};

// The first row that matches and that `visible` accepts, or rows.size(). `visible` runs in row
// order for every matching row up to the one found.
template <class Visible>
std::size_t FindVisibleMatch(const std::vector<TqelRecord *> &rows,
                             const TKeyMatcher &matcher,
                             Visible visible)
{
    const std::size_t count = rows.size();
    for (std::size_t i = matcher.FindMatch(rows, 0, count); i < count;
         i = matcher.FindMatch(rows, i + 1, count)) {
        if (visible(rows[i])) {
            return i;
        }
    }
    return count;
}

// In a row order ascending by the number in `field`: the first row whose number is not below `id`.
std::vector<TqelRecord *>::const_iterator FirstNotBelow(const std::vector<TqelRecord *> &rows,
                                                        std::size_t field,
                                                        std::int32_t id)
{
    return std::lower_bound(rows.begin(), rows.end(), id,
                            [field](const TqelRecord *r, std::int32_t v) {
                                return r->Values[field].Int < v;
                            });
}

}  // namespace

bool TqelCustomMemTable::Locate(std::string_view keyFields,
                                const TVariant &keyValues,
                                TLocateOptions options)
{
    CheckActive();
    Fire(BeforeScroll);
    if (keyValues.IsArray() && keyValues.Dimensions() > 1) {
        throw EMemTableError("Values variant array has invalid dimension count");
    }
    CheckBrowseMode();
    std::lock_guard guard(m_common.Lock());

    TqelFieldList keys;
    std::size_t start = 0;
    while (start <= keyFields.size()) {
        std::size_t end = keyFields.find(';', start);
        if (end == std::string_view::npos) {
            end = keyFields.size();
        }
        std::string_view name = keyFields.substr(start, end - start);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (!name.empty()) {
            TField &field = FieldByName(name);
            if (field.IsBlob()) {
                throw EMemTableError("Can't index on field " + field.DisplayName());
            }
            keys.Add(&field, options);
        }
        start = end + 1;
    }
    if (keys.Count() == 0) {
        throw EMemTableError("There must be at least one field");
    }

    auto keyRecord = NewFreshRecord();
    if (keys.Count() == 1) {
        const TVariant &value =
            keyValues.IsArray()
                ? (keyValues.Items().empty() ? TVariant() : keyValues.Items().front())
                : keyValues;
        SetKeyValue(keyRecord->Values[static_cast<std::size_t>(keys.Field(0)->Index())],
                    *keys.Field(0), value);
    } else {
        if (!keyValues.IsArray() || keyValues.Items().size() < keys.Count()) {
            throw EMemTableError("More fields than values");
        }
        for (std::size_t k = 0; k < keys.Count(); ++k) {
            SetKeyValue(keyRecord->Values[static_cast<std::size_t>(keys.Field(k)->Index())],
                        *keys.Field(k), keyValues.Items()[k]);
        }
    }

    const auto &rows = RowOrder();
    std::size_t found = rows.size();
    if (!LocateIndexed(keys, *keyRecord, found)) {
        const TKeyMatcher matcher(keys, *keyRecord, Fields().size());
        found = FindVisibleMatch(rows, matcher, [this](TqelRecord *record) {
            return RecordVisible(record);
        });
    }
    if (found < rows.size()) {
        m_cursor = static_cast<int>(found);
        m_bof = m_eof = false;
        DataEvent(deDataSetChange);
        Fire(AfterScroll);
        return true;
    }
    return false;
}

std::size_t TqelCustomMemTable::RowOfIndexed(const TqelRecord &record)
{
    const auto &rows = RowOrder();
    const int number = m_lookup.NumberField();
    if (number >= 0 && m_lookup.RowsAscend()) {
        const auto field = static_cast<std::size_t>(number);
        const std::int32_t id = record.Values[field].Int;
        for (auto it = FirstNotBelow(rows, field, id);
             it != rows.end() && (*it)->Values[field].Int == id; ++it) {
            if (*it == &record) {
                return static_cast<std::size_t>(it - rows.begin());
            }
        }
        return rows.size();
    }
    // Pointers only, without reading a card.
    return static_cast<std::size_t>(std::find(rows.begin(), rows.end(), &record) - rows.begin());
}

bool TqelCustomMemTable::LocateIndexed(const TqelFieldList &keys,
                                       const TqelRecord &keyRecord,
                                       std::size_t &found)
{
    if (keys.Count() != 1) {
        return false;
    }
    const TField &field = *keys.Field(0);
    const auto index = static_cast<std::size_t>(field.Index());
    const TqelFieldValue &key = keyRecord.Values[index];
    if (!key.HasValue) {
        return false;  // null matches null, which the index does not file
    }
    const auto &rows = RowOrder();
    const int number = m_common.AutoIncFieldIndex;
    if (field.DataType() == ftAutoInc && field.Index() == number) {
        m_lookup.Refresh(rows, number, m_lookup.TextField(), m_contentVersion);
        if (!m_lookup.RowsAscend()) {
            return false;
        }
        found = rows.size();
        for (auto it = FirstNotBelow(rows, index, key.Int);
             it != rows.end() && (*it)->Values[index].Int == key.Int; ++it) {
            if (RecordVisible(*it)) {
                found = static_cast<std::size_t>(it - rows.begin());
                break;
            }
        }
        return true;
    }
    if (field.DataType() != ftString || keys.Options(0) != 0) {
        return false;
    }
    // A printable ASCII record equals the key only when its bytes are the key's printable ASCII
    // twin; any other record equal to the key shares the key's sort key.
    const std::optional<std::string> twin = AsciiTwin(key.Text);
    if (!twin) {
        return false;
    }
    m_lookup.Refresh(rows, number, field.Index(), m_contentVersion);
    std::vector<std::size_t> positions;
    auto consider = [&](std::uint32_t slot) {
        const TqelRecord *record = m_common.RecordInSlot(static_cast<std::int32_t>(slot));
        if (record && record->Values[index].HasValue &&
            TextEqual(record->Values[index].Text, key.Text, false)) {
            positions.push_back(RowOfIndexed(*record));
        }
        return false;
    };
    m_lookup.ForEachWithHash(TqelLookupIndex::HashOf(*twin), consider);
    m_lookup.ForEachWithHash(SortKeyHash(key.Text), consider);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    found = rows.size();
    for (const std::size_t position : positions) {
        if (position < rows.size() && RecordVisible(rows[position])) {
            found = position;
            break;
        }
    }
    return true;
}

}  // namespace tessary::store
