// The in-process benchmarks at 10,000, 100,000 and 1,000,000 cards: saving the card file beside
// the floor of writing and flushing as many bytes, one search by name and by notes as the table
// and the card list do it, and the duplicate-name check and GoToCard of the card commands with
// the card list and the editors attached. Loading is timed as a first load in a fresh process
// (tessary_first_load), which a loop inside one process cannot give.
#include "bench/bench_data.h"
#include "bench/card_generator.h"

#include "app/card_list.h"
#include "app/db_memo.h"
#include "commands/card_commands.h"
#include "commands/search_panel.h"
#include "file/persistence.h"
#include "file/search_text.h"
#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessary::bench {

// One loaded card table per size, shared by the benchmarks that only read it.
store::TqelMemTable &LoadedTable(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<store::TqelMemTable>> tables;
    auto &table = tables[count];
    if (!table) {
        table = std::make_unique<store::TqelMemTable>("qelCards");
        file::TqelBinaryStreamFormat format;
        file::ReadTableFile(*table, CardFile(count), &format);
    }
    table->SetFiltered(false);
    table->SetFilter({});
    table->First();
    return *table;
}

namespace {

std::size_t FileSize(const std::string &path)
{
    struct stat info
    {
    };

    if (::stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return static_cast<std::size_t>(info.st_size);
}

void Check(bool ok, const char *what)
{
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// ---- The floor: as many bytes as the card file written and flushed, nothing else ------------

void BM_WriteFloor(benchmark::State &state)
{
    const std::size_t size = FileSize(CardFile(static_cast<std::size_t>(state.range(0))));
    const std::string path = ScratchFolder("write-floor") + "/bytes";
    std::vector<char> bytes(size, 'x');
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        Check(fd >= 0, "open");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t put = ::write(fd, bytes.data() + done, size - done);
            Check(put > 0, "write");
            done += static_cast<std::size_t>(put);
        }
        Check(::fsync(fd) == 0, "fsync");
        ::close(fd);
    }
}

// ---- The card file ------------------------------------------------------------------------------

void BM_Save(benchmark::State &state)
{
    store::TqelMemTable &table = LoadedTable(static_cast<std::size_t>(state.range(0)));
    const std::string path = ScratchFolder("save") + "/mydata.data";
    file::TqelBinaryStreamFormat format;
    file::SaveCardFile(table, &format, path);  // so that every save rotates a backup
    for (auto _ : state) {
        file::SaveCardFile(table, &format, path);
    }
}

// ---- One keystroke of the search ----------------------------------------------------------------

// What the search panel does with a typed text, then what the card list does with the result.
void Keystroke(store::TqelMemTable &table, app::CardListModel &list, const std::string &filter)
{
    table.SetFilter(filter);
    table.SetFiltered(true);
    benchmark::DoNotOptimize(table.RecordCount());
    list.reload(table);
    benchmark::DoNotOptimize(list.rowOfCurrent(table));
}

void Search(benchmark::State &state, file::SearchField field, const char *typed)
{
    store::TqelMemTable &table = LoadedTable(static_cast<std::size_t>(state.range(0)));
    app::CardListModel list;
    list.reload(table);  // the list as start-up leaves it
    const std::string filter = file::SearchFilterText(typed, field);
    for (auto _ : state) {
        Keystroke(table, list, filter);
    }
    state.counters["visible"] = static_cast<double>(table.RecordCount());
    table.SetFiltered(false);
}

void BM_SearchNames(benchmark::State &state)
{
    Search(state, file::SearchField::Names, kNameSearchText);
}

void BM_SearchNotes(benchmark::State &state)
{
    Search(state, file::SearchField::Contents, kNotesSearchText);
}

// ---- Card commands with the window's views attached ---------------------------------------------

class NoDialogs : public commands::DialogRunner
{
public:
    int run(QDialog &) override { return 2; }

    void message(QWidget *, commands::MessageKind, const QString &) override {}
};

struct CommandsFixture
{
    explicit CommandsFixture(store::TqelMemTable &t)
        : table(t)
        , search(table)
        , grid(table)
        , address(table, "MAILING_ADDRESS")
        , notes(table, "TEXT")
        , cards({table,
                 dialogs,
                 nullptr,
                 search,
                 [] {},
                 [] {
                     return 0.0;
                 },
                 {},
                 {}})
    {}

    store::TqelMemTable &table;
    NoDialogs dialogs;
    commands::TSearchPanel search;
    app::TCardGrid grid;
    app::TDBMemo address;
    app::TDBMemo notes;
    commands::TCardCommands cards;
};

void BM_CardNameExists(benchmark::State &state)
{
    CommandsFixture f(LoadedTable(static_cast<std::size_t>(state.range(0))));
    // A name no card has: the whole table is compared, as for every new name typed.
    const QString name = QStringLiteral("Nobody, Hasthisname");
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.cards.CardNameExists(name));
    }
}

void BM_GoToCard(benchmark::State &state)
{
    CommandsFixture f(LoadedTable(static_cast<std::size_t>(state.range(0))));
    // Alternate between the last card and the first, so every call moves.
    const std::int32_t ids[] = {static_cast<std::int32_t>(state.range(0)), 1};
    std::size_t next = 0;
    for (auto _ : state) {
        f.cards.GoToCard(ids[next]);
        next ^= 1;
    }
}

void Sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_WriteFloor)->Apply(Sizes);
BENCHMARK(BM_Save)->Apply(Sizes);
BENCHMARK(BM_SearchNames)->Apply(Sizes);
BENCHMARK(BM_SearchNotes)->Apply(Sizes);
BENCHMARK(BM_CardNameExists)->Apply(Sizes);
BENCHMARK(BM_GoToCard)->Apply(Sizes);

}  // namespace

}  // namespace tessary::bench

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The tables the searches and commands use are loaded first, into memory that nothing has
    // used yet, as the program loads its cards at start-up: loaded after the load benchmark has
    // filled and emptied the heap many times, they would lie scattered as they never do there.
    for (std::size_t count : {10000, 100000, 1000000}) {
        tessary::bench::LoadedTable(count);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
