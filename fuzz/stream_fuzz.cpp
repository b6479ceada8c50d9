// libFuzzer target: arbitrary bytes as a card data file. Loading may fail only with the
// reader's own errors; anything else escaping, a crash, a hang or a leak is a fault.
#include "file/file_errors.h"
#include "file/stream.h"
#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/errors.h"
#include "store/memtable.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    store::TqelMemTable table("qelCards");
    store::DefineCardFields(table);
    table.Open();
    table.Close();
    file::TqelBinaryStreamFormat format;
    file::TMemoryStream stream(std::string(reinterpret_cast<const char *>(data), size));
    try {
        file::ReadTableStream(table, &stream, &format);
        // Whatever loaded must read back and save again.
        for (table.First(); !table.Eof(); table.Next()) {
            for (const auto &field : table.Fields()) {
                (void)field->AsString();
            }
        }
        file::TMemoryStream out;
        file::WriteTableStream(table, &out, &format);
    } catch (const file::EStreamError &) {
    } catch (const store::EDatabaseError &) {
    }
    return 0;
}
