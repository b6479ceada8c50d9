// Runs one write of the card file's paths, as the program does, so that a preloaded fault
// library can break its calls: card_write_child save DATA writes a card "New" over DATA (backup
// rotated first), card_write_child restore BACKUP DATA puts the backup in place of DATA as the
// start-up's recovery does, card_write_child recovery DATA keeps a card "New" in DATA's recovery
// file. Prints "written" or the error's message.
#include "file/file_utils.h"
#include "file/persistence.h"
#include "file/stream_format.h"
#include "store/memtable.h"

#include <cstdio>
#include <exception>
#include <string>

using namespace tessary;

int main(int argc, char **argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (!((verb == "save" || verb == "recovery") && argc == 3) &&
        !(verb == "restore" && argc == 4)) {
        std::fprintf(stderr, "usage: card_write_child save|recovery DATA | restore BACKUP DATA\n");
        return 2;
    }
    try {
        if (verb == "restore") {
            file::CopyFileChecked(argv[2], argv[3]);
        } else {
            store::TqelMemTable table("qelCards");
            store::DefineCardFields(table);
            table.Open();
            table.SetAutoIncMinValue(1);
            table.Append();
            table.FieldByName("NAME").SetAsString("New");
            table.FieldByName("DATE_CREATED").SetAsDateTime(39983.5);
            table.Post();
            file::TqelBinaryStreamFormat format;
            if (verb == "save") {
                file::SaveCardFile(table, &format, argv[2]);
            } else {
                file::SaveRecoveryFile(table, &format, argv[2]);
            }
        }
    } catch (const std::exception &e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    std::printf("written\n");
    return 0;
}
