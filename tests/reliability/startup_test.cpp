// Start-up with every mix of a missing, empty, damaged and good data file and backup, and each
// answer to the recovery question; every start is a process of its own, as a real start is.
#include "child_process.h"
#include "file_test_util.h"

#include "file/stream_format.h"
#include "file/table_io.h"
#include "store/memtable.h"

#include <chrono>

namespace tessary::reliability {
namespace {

using namespace std::chrono_literals;
using file::testing::ReadBytes;
using file::testing::WriteBytes;

enum class State { Missing, Empty, Damaged, Good };
const char *const kStateNames[] = {"missing", "empty", "damaged", "good"};

void Place(State state, const std::string &path, const std::string &card)
{
    switch (state) {
        case State::Missing:
            break;
        case State::Empty:
            WriteBytes(path, "");
            break;
        case State::Damaged:  // a good file cut short
            file::testing::WriteCardFile(path, {card});
            WriteBytes(path, ReadBytes(path).substr(0, 200));
            break;
        case State::Good:
            file::testing::WriteCardFile(path, {card});
            break;
    }
}

// What the recovery table says a start must print, for a data file and a backup in the
// given states and the given answer.
std::string Expected(State data,
                     State backup,
                     const std::string &answer,
                     const std::string &dataPath,
                     const std::string &backupPath)
{
    if (data == State::Good) {
        return "ends 0\ncard Data\n";
    }
    std::string out = data == State::Missing ? "question Data file " + dataPath + " not found\n"
                                             : "question Cannot load data file " + dataPath +
                                                   ". It appears to be corrput.\n";
    if (answer == "no") {
        return out + "ends 1\n";
    }
    if (backup == State::Missing) {
        return out + "message Backup file " + backupPath +
               " not found. The program will now close.\nends 1\n";
    }
    if (backup != State::Good) {
        return out + "message Cannot load backup file " + backupPath +
               ". It appears to be corrput. The program will now close.\nends 1\n";
    }
    if (data == State::Missing) {
        return out + "ends 0\ncard Backup\n";
    }
    return out +
           "message Data file was restored from backup. This will take effect after you "
           "restart the program\nends 1\n";
}

TEST(StartUpProcesses, EveryMixOfDataAndBackupFiles)
{
    const State kStates[] = {State::Missing, State::Empty, State::Damaged, State::Good};
    int starts = 0;
    for (State data : kStates) {
        for (State backup : kStates) {
            for (const std::string answer : {"yes", "no", "box"}) {
                if (data == State::Good && answer != "yes") {
                    continue;  // no question is asked
                }
                SCOPED_TRACE(std::string("data ") + kStateNames[int(data)] + ", backup " +
                             kStateNames[int(backup)] + ", answer " + answer);
                file::testing::TempDir dir;
                const std::string dataPath = dir / "mydata.data";
                const std::string backupPath = dir / "mydata.backup";
                WriteBytes(dir / "tessary_pro.config", "[form]\n");
                Place(data, dataPath, "Data");
                Place(backup, backupPath, "Backup");
                const std::string backupBytes = ReadBytes(backupPath);

                ChildProcess probe({STARTUP_PROBE_PATH, dir.path().string(), answer});
                ASSERT_TRUE(probe.Started());
                EXPECT_EQ(probe.Finish(60s), 0);
                // The close box counts as Yes.
                const std::string as = answer == "box" ? "yes" : answer;
                EXPECT_EQ(probe.Output(), Expected(data, backup, as, dataPath, backupPath));
                if (data != State::Good && as == "yes" && backup != State::Missing) {
                    EXPECT_EQ(ReadBytes(dataPath), backupBytes) << "the backup was copied";
                }
                ++starts;
            }
        }
    }
    std::printf("start-ups run as processes: %d\n", starts);
}

}  // namespace
}  // namespace tessary::reliability
