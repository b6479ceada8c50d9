// tessary_first_load FILE [--names TEXT | --notes TEXT | --locate NAME]: loads a card file once,
// as the program does at start-up, optionally makes the visible-card list of a search or locates
// a card by name, and lets the table go. Timed as a whole process (perf stat -r N), it gives the
// first load in a fresh process, freeing included, which the in-process benchmarks cannot.
#include "file/search_text.h"
#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    using namespace tessary;
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FILE [--names TEXT | --notes TEXT | --locate NAME]\n",
                     argv[0]);
        return 2;
    }
    try {
        store::TqelMemTable table("qelCards");
        store::DefineCardFields(table);
        file::TqelBinaryStreamFormat format;
        file::ReadTableFile(table, argv[1], &format);
        std::size_t found = 0;
        if (argc == 4) {
            const std::string how = argv[2];
            if (how == "--locate") {
                found = table.Locate("NAME", store::TVariant(argv[3]), 0) ? 1 : 0;
            } else {
                table.SetFilter(file::SearchFilterText(argv[3], how == "--names"
                                                                    ? file::SearchField::Names
                                                                    : file::SearchField::Contents));
                table.SetFiltered(true);
                found = table.VisibleRecords().size();
            }
        }
        std::printf("%zu\n", found);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
