// Cards out to and in from vCard and CSV at 100,000 generated cards, beside loading and saving
// the card file itself: export of the whole table, and import of that export into an empty
// table (reading the text and adding every card under the name rules).
#include "bench/bench_data.h"
#include "exchange/card_transfer.h"

#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace tessary::bench {
namespace {

// Every benchmark here uses this count directly; the Arg(kCards) in the registrations below only
// names the run.
constexpr std::size_t kCards = 100000;
// Passed unchanged to every ImportCards call, so each iteration imports with the same value.
constexpr double kNow = 46000.5;

// Loads the card file on the first call and keeps the table for the life of the process, so the
// timed loops read it from memory.
store::TqelMemTable &Loaded()
{
    static std::unique_ptr<store::TqelMemTable> table;
    if (!table) {
        table = std::make_unique<store::TqelMemTable>("qelCards");
        file::TqelBinaryStreamFormat format;
        file::ReadTableFile(*table, CardFile(kCards), &format);
    }
    return *table;
}

// Exports each format at most once per run and keeps the text. Import calls it before its loop, so
// the export is not timed.
const std::string &Exported(exchange::Format format)
{
    static std::map<exchange::Format, std::string> texts;
    std::string &text = texts[format];
    if (text.empty()) {
        text = exchange::ExportCards(Loaded(), format);
    }
    return text;
}

void BM_LoadCardFile(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh table in each iteration, so each run times a full load and the table's
        // destruction at the end of the body.
        store::TqelMemTable table("qelCards");
        file::TqelBinaryStreamFormat format;
        file::ReadTableFile(table, CardFile(kCards), &format);
        benchmark::DoNotOptimize(table.RecordCount());
    }
}

void BM_SaveCardFile(benchmark::State &state)
{
    const std::string path = ScratchFolder("exchange-save") + "/mydata.data";
    file::TqelBinaryStreamFormat format;
    for (auto _ : state) {
        // Overwrites the same scratch file on every iteration.
        file::WriteTableFile(Loaded(), path, &format);
    }
}

void Export(benchmark::State &state, exchange::Format format)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(exchange::ExportCards(Loaded(), format).size());
    }
}

void Import(benchmark::State &state, exchange::Format format)
{
    const std::string &text = Exported(format);
    for (auto _ : state) {
        // Building and opening a fresh empty table falls inside the timed body, so every import
        // starts with no cards.
        store::TqelMemTable table("qelCards");
        store::DefineCardFields(table);
        table.Open();
        const auto summary = exchange::ImportCards(table, format, text, kNow);
        // Any count of added cards other than the number generated marks the run as failed instead
        // of reporting its time.
        if (summary.added.size() != kCards) {
            state.SkipWithError("not every card was imported");
        }
    }
}

void BM_ExportVCard(benchmark::State &state)
{
    Export(state, exchange::Format::VCard);
}

void BM_ExportCsv(benchmark::State &state)
{
    Export(state, exchange::Format::Csv);
}

void BM_ImportVCard(benchmark::State &state)
{
    Import(state, exchange::Format::VCard);
}

void BM_ImportCsv(benchmark::State &state)
{
    Import(state, exchange::Format::Csv);
}

BENCHMARK(BM_LoadCardFile)->Arg(kCards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCardFile)->Arg(kCards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportVCard)->Arg(kCards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCsv)->Arg(kCards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportVCard)->Arg(kCards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportCsv)->Arg(kCards)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessary::bench

BENCHMARK_MAIN();
