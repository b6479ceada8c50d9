// Saves a card file again and again, as the Save command does, until it is killed. Usage:
//   save_child <data file>
// It first loads the file when there is one and continues from its save number. It says
// "loaded <n>" once, then "saved <n>" after each save has completed.
#include "kill_cards.h"

#include "file/persistence.h"
#include "file/stream_format.h"
#include "store/memtable.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace tessary;

namespace {

void Say(const std::string &line)
{
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) {
        std::_Exit(4);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_child <data file>\n");
        return 2;
    }
    const std::string path = argv[1];
    file::TqelBinaryStreamFormat format;
    int generation = 0;
    {
        store::TqelMemTable table("qelCards");
        store::DefineCardFields(table);
        table.Open();
        if (::access(path.c_str(), F_OK) == 0) {
            if (!file::LoadDataFile(table, &format, path)) {
                Say("unreadable");
                return 3;
            }
            if (table.RecordCount() > 0) {
                generation = reliability::GenerationOfName(table.FieldByName("NAME").AsString());
            }
        }
    }
    Say("loaded " + std::to_string(generation));
    for (;;) {
        ++generation;
        store::TqelMemTable table("qelCards");
        store::DefineCardFields(table);
        table.Open();
        table.SetAutoIncMinValue(1);
        for (const auto &card : reliability::CardsOfGeneration(generation)) {
            table.Append();
            table.FieldByName("NAME").SetAsString(card.name);
            table.FieldByName("TEXT").SetAsString(card.notes);
            table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5 + generation);
            table.Post();
        }
        file::SaveCardFile(table, &format, path);
        Say("saved " + std::to_string(generation));
    }
}
