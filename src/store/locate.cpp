// Locate: a scan of the row order comparing key fields by the locate compare rules; a long table
// is scanned in two halves at once.
#include "store/datetime.h"
#include "store/errors.h"
#include "store/memtable.h"
#include "store/text.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <vector>

namespace tessary::store {

namespace {

// Collators for the process locale, opened once: tertiary strength compares case-sensitively
// (canonical equivalents equal), secondary strength ignores case.
icu::Collator &LocaleCollator(bool caseInsensitive)
{
    struct Collators
    {
        std::unique_ptr<icu::Collator> exact, folded;
        bool failed = false;
    };

    static Collators collators = [] {
        Collators c;
        UErrorCode status = U_ZERO_ERROR;
        // The C locale means no particular language: ICU's POSIX tailoring orders bytes and
        // would make upper and lower case differ at the primary level, so use the root rules.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX" ||
            std::string_view(locale.getName()) == "c") {
            locale = icu::Locale::getRoot();
        }
        c.exact.reset(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !c.exact) {
            c.failed = true;
            return c;
        }
        c.exact->setStrength(icu::Collator::TERTIARY);
        c.exact->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        c.folded.reset(c.exact->clone());
        if (!c.folded) {
            c.failed = true;
            return c;
        }
        c.folded->setStrength(icu::Collator::SECONDARY);
        c.failed = U_FAILURE(status);
        return c;
    }();
    if (collators.failed) {
        throw EMemTableInvalidLocale("Invalid locale.");
    }
    return caseInsensitive ? *collators.folded : *collators.exact;
}

bool PrintableAscii(std::string_view text)
{
    // Eight bytes at a time: a locate runs this over every card's name. A byte is outside 0x20 to
    // 0x7E when its high bit is set, when adding 1 to its low seven bits sets it (0x7F), or when
    // adding 0x60 to them does not (below 0x20).
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = kOnes * 0x7F;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t low = x & kLow7;
        const std::uint64_t bad = (x | (low + kOnes) | ~(low + kOnes * 0x60)) & kHigh;
        if (bad != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

bool TextEqual(std::string_view value, std::string_view key, bool caseInsensitive)
{
    if (value == key) {
        return true;
    }
    // Distinct printable ASCII texts never collate equal at tertiary strength.
    if (!caseInsensitive && PrintableAscii(key) && PrintableAscii(value)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        LocaleCollator(caseInsensitive)
            .compareUTF8(icu::StringPiece(value.data(), static_cast<std::int32_t>(value.size())),
                         icu::StringPiece(key.data(), static_cast<std::int32_t>(key.size())),
                         status);
    if (U_FAILURE(status)) {
        throw EMemTableInvalidLocale("Invalid locale.");
    }
    return result == UCOL_EQUAL;
}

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
            key.Text.Assign(Utf8Left(UpToZero(text), static_cast<std::size_t>(field.Size())));
            break;
        }
        case ftAutoInc:
            key.Int = KeyInteger(v);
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
            key.MSecs = DateTimeToMSecs(days);
            break;
        }
        default:
            return;
    }
    key.HasValue = true;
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
    const TKeyMatcher matcher(keys, *keyRecord, Fields().size());
    const std::size_t found = FindVisibleMatch(rows, matcher, [this](TqelRecord *record) {
        return RecordVisible(record);
    });
    if (found < rows.size()) {
        m_cursor = static_cast<int>(found);
        m_bof = m_eof = false;
        DataEvent(deDataSetChange);
        Fire(AfterScroll);
        return true;
    }
    return false;
}

}  // namespace tessary::store
