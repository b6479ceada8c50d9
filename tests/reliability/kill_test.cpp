// A child saves a card file again and again and is killed with SIGKILL at random moments. After
// every kill the data file must load and hold exactly the cards of one whole save (the last one
// completed or the one that was being written), and the backup must load too.
#include "child_process.h"
#include "file_test_util.h"
#include "kill_cards.h"

#include "file/file_utils.h"
#include "file/persistence.h"
#include "file/stream_format.h"
#include "store/memtable.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace tessary::reliability {
namespace {

using namespace std::chrono_literals;

struct FileContent
{
    bool loads = false;
    int generation = -1;  // the save it holds whole; -1 when its cards match no save
    std::size_t cards = 0;
};

FileContent Inspect(const std::string &path)
{
    FileContent content;
    store::TqelMemTable table("qelCards");
    store::DefineCardFields(table);
    table.Open();
    file::TqelBinaryStreamFormat format;
    if (!file::LoadDataFile(table, &format, path)) {
        return content;
    }
    content.loads = true;
    content.cards = static_cast<std::size_t>(table.RecordCount());
    table.First();
    const int generation =
        table.Eof() ? -1 : GenerationOfName(table.FieldByName("NAME").AsString());
    const auto expected = CardsOfGeneration(generation);
    if (generation < 1 || expected.size() != content.cards) {
        return content;
    }
    for (const auto &card : expected) {
        if (table.Eof() || table.FieldByName("NAME").AsString() != card.name ||
            table.FieldByName("TEXT").AsString() != card.notes) {
            return content;
        }
        table.Next();
    }
    content.generation = generation;
    return content;
}

// The number after the last "<word> " in the child's output; `fallback` when there is none.
int LastNumberAfter(const std::string &output, const std::string &word, int fallback)
{
    const auto at = output.rfind(word + " ");
    return at == std::string::npos ? fallback : std::stoi(output.substr(at + word.size() + 1));
}

TEST(KillWhileSaving, EveryKillLeavesAWholeSaveAndABackupThatLoads)
{
    constexpr int kKills = 200;
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    file::testing::TempDir dir;
    const std::string data = dir / "mydata.data";
    const std::string backup = file::BackupFileName(data);
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> delayUs(0, 40000);

    int kills = 0;
    int cardsLost = 0;
    int heldTheSaveBeingWritten = 0;
    for (; kills < kKills && std::chrono::steady_clock::now() < deadline; ++kills) {
        SCOPED_TRACE("kill " + std::to_string(kills + 1));
        ChildProcess child({SAVE_CHILD_PATH, data});
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitFor("loaded ", 20s)) << child.Output();
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        child.Kill();
        const int loaded = LastNumberAfter(child.Output(), "loaded", 0);
        const int completed = LastNumberAfter(child.Output(), "saved", loaded);
        if (completed == 0 && !file::FileExists(data)) {
            continue;  // killed before its very first save finished: nothing to lose yet
        }

        const FileContent now = Inspect(data);
        ASSERT_TRUE(now.loads) << "data file does not load after save " << completed;
        if (now.generation != completed && now.generation != completed + 1) {
            cardsLost += static_cast<int>(CardsOfGeneration(completed).size());
            ADD_FAILURE() << "data file holds save " << now.generation << " (" << now.cards
                          << " cards); last completed save " << completed;
        }
        heldTheSaveBeingWritten += now.generation == completed + 1;
        if (file::FileExists(backup)) {
            const FileContent old = Inspect(backup);
            EXPECT_TRUE(old.loads) << "backup does not load";
            EXPECT_GE(old.generation, 1) << "backup holds no whole save";
            EXPECT_LE(old.generation, now.generation);
        } else {
            EXPECT_LE(now.generation, 1) << "a second save left no backup";
        }
        if (HasFatalFailure()) {
            break;
        }
    }
    std::size_t leftovers = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        leftovers += entry.path().filename().string().find(".tmp") != std::string::npos;
    }
    std::printf(
        "kills: %d, cards lost: %d, kills that found the save being written complete: "
        "%d, temporary files left behind: %zu\n",
        kills, cardsLost, heldTheSaveBeingWritten, leftovers);
    EXPECT_EQ(cardsLost, 0);
    EXPECT_GE(kills, 50) << "too few kills in the time allowed";
}

}  // namespace
}  // namespace tessary::reliability
