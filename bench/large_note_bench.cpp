// One card with a 50 MB note, in the real window (offscreen): start-up to the first paint,
// moving to another card and back, the first key typed into the note, and a save. Beside them the
// floor: reading and writing the note's bytes once. Each benchmark also reports the process's peak
// resident memory while it ran (peak_MB) and that peak above the memory held when it began, as a
// multiple of the note's size (peak_per_note).
//
//   tessary_bench_large_note [--note-mb=50] [Google Benchmark flags]
#include "app/db_memo.h"
#include "app/main_window.h"
#include "app/ui_context.h"
#include "file/file_utils.h"
#include "file/persistence.h"
#include "file/stream_format.h"
#include "store/memtable.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace tessary;

std::size_t g_noteBytes = std::size_t{50} << 20;

// Answers no question: the benchmark's window must never ask one.
class NoDialogs : public app::DialogRunner
{
public:
    int run(QDialog &) override
    {
        std::fputs("unexpected dialog\n", stderr);
        std::abort();
    }

    void message(QWidget *, app::MessageKind, const QString &text) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", text.toUtf8().constData());
        std::abort();
    }
};

// The resident-memory high-water mark of the process, in bytes (0 where /proc does not say).
std::size_t PeakRss()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kb = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> kb;
            break;
        }
        status.ignore(1 << 10, '\n');
    }
    return kb * 1024;
}

std::size_t CurrentRss()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Measures the peak resident memory from its making to report().
class PeakMemory
{
public:
    PeakMemory()
        : m_start(CurrentRss())
    {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
    }

    void report(benchmark::State &state) const
    {
        const std::size_t peak = PeakRss();
        state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
        state.counters["peak_per_note"] = static_cast<double>(peak > m_start ? peak - m_start : 0) /
                                          static_cast<double>(g_noteBytes);
    }

private:
    std::size_t m_start;
};

// A note of plain lines of 78 letters and CR LF, as a long text pasted from elsewhere.
std::string MakeNote(std::size_t bytes)
{
    std::string line;
    for (int i = 0; i < 78; ++i) {
        line.push_back(static_cast<char>('a' + i % 26));
    }
    line += "\r\n";
    std::string note;
    note.reserve(bytes + line.size());
    while (note.size() < bytes) {
        note += line;
    }
    note.resize(bytes);
    return note;
}

// A folder holding mydata.data (the big card first, so it is current at start) and settings.
class Fixture
{
public:
    Fixture()
    {
        store::TqelMemTable table("qelCards");
        store::DefineCardFields(table);
        table.Open();
        const char *names[] = {"Big", "Small"};
        for (const char *name : names) {
            table.Append();
            table.FieldByName("NAME").SetAsString(name);
            table.FieldByName("DATE_CREATED").SetAsDateTime(40000);
            if (std::strcmp(name, "Big") == 0) {
                table.FieldByName("TEXT").SetAsString(MakeNote(g_noteBytes));
            }
            table.Post();
        }
        file::TqelBinaryStreamFormat format;
        file::SaveCardFile(table, &format, folder() + "mydata.data");
        std::ofstream(folder() + "tessary_pro.config") << "";
    }

    std::string folder() const { return m_dir.path().toStdString() + "/"; }

    std::unique_ptr<app::TfrmMain> start() const
    {
        app::AppContext context;
        context.folder = folder();
        context.dialogs = std::make_shared<NoDialogs>();
        auto window = std::make_unique<app::TfrmMain>(context);
        window->FormCreate();
        window->CreateDialogs();
        return window;
    }

private:
    QTemporaryDir m_dir;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Shows the window and waits until it has been painted.
void showAndPaint(QWidget &window)
{
    window.show();
    QApplication::processEvents();
    window.repaint();
}

void goTo(app::TfrmMain &w, const char *name)
{
    w.qelCards.Locate("NAME", std::string(name), 0);
    QApplication::processEvents();
}

void BM_LargeNote_ReadWriteFloor(benchmark::State &state)
{
    const std::string path = fixture().folder() + "floor.bin";
    const std::string note = MakeNote(g_noteBytes);
    const PeakMemory memory;
    for (auto _ : state) {
        {
            std::ofstream out(path, std::ios::binary);
            out.write(note.data(), static_cast<std::streamsize>(note.size()));
        }
        std::string back(note.size(), '\0');
        std::ifstream in(path, std::ios::binary);
        in.read(back.data(), static_cast<std::streamsize>(back.size()));
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
    memory.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size() * 2));
}

void BM_LargeNote_StartUp(benchmark::State &state)
{
    Fixture &f = fixture();
    const PeakMemory memory;
    for (auto _ : state) {
        auto window = f.start();
        showAndPaint(*window);
        benchmark::DoNotOptimize(window->memText->document());
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    memory.report(state);
}

void BM_LargeNote_MoveAwayAndBack(benchmark::State &state)
{
    const PeakMemory memory;
    auto window = fixture().start();
    showAndPaint(*window);
    for (auto _ : state) {
        goTo(*window, "Small");
        goTo(*window, "Big");
    }
    memory.report(state);
}

void BM_LargeNote_FirstKeyTyped(benchmark::State &state)
{
    const PeakMemory memory;
    auto window = fixture().start();
    showAndPaint(*window);
    for (auto _ : state) {
        QTest::keyClick(window->memText, Qt::Key_X);
        QApplication::processEvents();
        state.PauseTiming();
        window->qelCards.Cancel();  // browse again, so the next key starts the edit anew
        QApplication::processEvents();
        state.ResumeTiming();
    }
    memory.report(state);
}

void BM_LargeNote_TypeAndSave(benchmark::State &state)
{
    const PeakMemory memory;
    auto window = fixture().start();
    showAndPaint(*window);
    for (auto _ : state) {
        QTest::keyClick(window->memText, Qt::Key_X);
        window->SaveDataFile();
        QApplication::processEvents();
    }
    memory.report(state);
}

BENCHMARK(BM_LargeNote_ReadWriteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeNote_StartUp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeNote_MoveAwayAndBack)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeNote_FirstKeyTyped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeNote_TypeAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--note-mb=", 10) == 0) {
            g_noteBytes = std::stoul(argv[i] + 10) << 20;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
