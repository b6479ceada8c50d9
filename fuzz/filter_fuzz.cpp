// Feeds arbitrary text to the filter language and the LIKE mask. The first byte chooses what the
// rest is: a whole filter text, a text typed into the search panel, or a pattern and a value
// (split at the first byte 0xFF). Only the documented errors may come out.
#include "store/errors.h"
#include "store/filter/likemask.h"
#include "store/memtable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace tessary::store;

TqelMemTable &Table()
{
    static TqelMemTable *table = [] {
        auto *t = new TqelMemTable("qelCards");
        DefineCardFields(*t);
        t->Open();
        const char *const kCards[][2] = {
            {"Joanne", "likes tea"},     {"ANNA", ""},    {"Tom O'Brien", "line\r\nline"},
            {"CAF\xC3\x89", "\xE9\xFF"}, {"[*?]", "%_'"},
        };
        t->SetAutoIncMinValue(1);
        for (const auto &card : kCards) {
            t->Append();
            t->FieldByName("NAME").SetAsString(card[0]);
            t->FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
            t->FieldByName("TEXT").SetAsString(card[1]);
            t->Post();
        }
        return t;
    }();
    return *table;
}

void ApplyFilter(const std::string &text, TFilterOptions options)
{
    TqelMemTable &table = Table();
    try {
        table.SetFilterOptions(options);
        table.SetFilter(text);
        table.SetFiltered(true);
        table.RecordCount();
        for (table.First(); !table.Eof(); table.Next()) {
        }
        table.Locate("NAME", TVariant("ANNA"), 0);
    } catch (const EDatabaseError &) {
    } catch (const EMaskException &) {
    }
    table.SetFiltered(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            ApplyFilter(std::string(input), data[0] >> 2 & 3);
            break;
        case 1:
            ApplyFilter("UPPER( NAME ) LIKE UPPER( '*" + std::string(input) + "*' )", 0);
            break;
        case 2:
            ApplyFilter("UPPER( TEXT ) LIKE UPPER( '*" + std::string(input) + "*' )", 0);
            break;
        default: {
            const std::size_t split = std::min(input.find('\xFF'), input.size());
            try {
                filter::TLikeMask mask(input.substr(0, split));
                mask.Matches(input.substr(std::min(split + 1, input.size())));
            } catch (const EMaskException &) {
            }
            break;
        }
    }
    return 0;
}
