// Every call that writing the settings file makes is broken in turn, in a process of its own
// (a fault injection library preloaded): the call fails with a full disk, an I/O error or a short
// write, or the process is killed just before it. Each time the settings file is the old one or the
// new one, whole; a failure is reported as "Unable to write to ..." and never as success; and
// the next start of the program finds the cards the file points at.
#include "child_process.h"
#include "file_test_util.h"

#include "app/configuration.h"
#include "file/persistence.h"

#include <chrono>
#include <filesystem>
#include <map>

namespace tessary::reliability {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using file::testing::ReadBytes;
using file::testing::TempDir;
using file::testing::WriteBytes;

// The environment that preloads the fault library for one run.
std::vector<std::string> FaultEnvironment(const std::string &folder,
                                          const std::string &log,
                                          long at,
                                          const std::string &action)
{
    std::vector<std::string> env = {"LD_PRELOAD=" FAULT_INJECT_PATH, "FAULT_DIR=" + folder,
                                    // The sanitizers' runtime need not come first here.
                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (!log.empty()) {
        env.push_back("FAULT_LOG=" + log);
    }
    if (at > 0) {
        env.push_back("FAULT_AT=" + std::to_string(at));
        env.push_back("FAULT_ACTION=" + action);
    }
    return env;
}

std::vector<std::string> Leftovers(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

long CountLines(const std::string &path)
{
    const std::string text = ReadBytes(path);
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

class WriteFaultTest : public ::testing::Test
{
protected:
    WriteFaultTest()
    {
        file::testing::WriteCardFile(dir / "old.data", {"Old"});
        file::testing::WriteCardFile(dir / "new.data", {"New"});
    }

    // The settings file as a close writes it with `data`, over what `previous` holds.
    std::string settingsBytes(const std::string &previous, const std::string &data)
    {
        const std::string scratch = scratchDir / "tessary_pro.config";
        WriteBytes(scratch, previous);
        app::Settings settings = app::DefaultSettings("/opt/tessary/");
        settings.dataFileName = data;
        app::WriteSettings(scratch, settings);
        return ReadBytes(scratch);
    }

    TempDir dir;
    TempDir scratchDir;
    TempDir logDir;
};

TEST_F(WriteFaultTest, EveryCallOfASettingsWriteFailsOrIsKilledInTurn)
{
    const std::string config = dir / "tessary_pro.config";
    // An old file with a line of its own that each write must keep.
    const std::string oldBytes = settingsBytes("; kept\n[other]\nkey=1\n", dir / "old.data");
    const std::string newBytes = settingsBytes(oldBytes, dir / "new.data");
    ASSERT_NE(oldBytes, newBytes);
    const std::string folder = dir.path().string();
    const std::vector<std::string> child = {SETTINGS_CHILD_PATH, config, dir / "new.data"};

    const std::string log = logDir / "calls";
    WriteBytes(config, oldBytes);
    ChildProcess dry(child, FaultEnvironment(folder, log, 0, ""));
    ASSERT_EQ(dry.Finish(10s), 0) << dry.Output();
    ASSERT_EQ(ReadBytes(config), newBytes);
    const long calls = CountLines(log);
    // Reading the old file, then creating, writing, syncing, closing and renaming the new one.
    ASSERT_GE(calls, 6) << ReadBytes(log);

    for (long at = 1; at <= calls; ++at) {
        for (const std::string action : {"ENOSPC", "EIO", "EDQUOT", "short", "kill"}) {
            SCOPED_TRACE("call " + std::to_string(at) + " " + action);
            WriteBytes(config, oldBytes);
            for (const auto &name : Leftovers(folder)) {
                fs::remove(dir / name);
            }
            ChildProcess run(child, FaultEnvironment(folder, "", at, action));
            const int status = run.Finish(10s);
            const std::string after = ReadBytes(config);
            ASSERT_TRUE(after == oldBytes || after == newBytes) << after;
            if (status == 0) {
                EXPECT_EQ(after, newBytes) << "a write reported as done must be done";
            } else if (!run.Killed()) {
                EXPECT_EQ(run.Output(), "Unable to write to " + config + "\n");
                EXPECT_EQ(after, oldBytes);
            }
            if (!run.Killed()) {
                EXPECT_TRUE(Leftovers(folder).empty());
            }

            // The next start reads whichever file is there and loads its cards.
            ChildProcess start({STARTUP_PROBE_PATH, folder, "no"});
            ASSERT_EQ(start.Finish(30s), 0);
            const std::string card = after == newBytes ? "New" : "Old";
            EXPECT_NE(start.Output().find("ends 0\ncard " + card + "\n"), std::string::npos)
                << start.Output();
            EXPECT_TRUE(Leftovers(folder).empty()) << "a killed write's file outlived the start";
        }
    }
}

}  // namespace
}  // namespace tessary::reliability

namespace tessary::reliability {
namespace {

// The card file's own write paths, broken call by call in the same way: the file each one
// replaces is always the old one or the new one, whole, and a failure is never reported as done.
TEST_F(WriteFaultTest, EveryCallOfACardFileWriteFailsOrIsKilledInTurn)
{
    const std::string data = dir / "cards.data";
    const std::string backup = file::BackupFileName(data);
    const std::string recovery = file::RecoveryFileName(data);
    const std::string oldCards = ReadBytes(dir / "old.data");
    const std::string newCards = ReadBytes(dir / "new.data");

    const struct
    {
        const char *what;
        std::vector<std::string> args;
        std::string target;                         // the file the write replaces
        std::map<std::string, std::string> before;  // every file's bytes before the write
    } cases[] = {
        {"save", {"save", data}, data, {{data, oldCards}}},
        {"restore the backup",
         {"restore", backup, data},
         data,
         {{data, "damaged, not a card file"}, {backup, newCards}}},
        {"keep unsaved cards",
         {"recovery", data},
         recovery,
         {{data, oldCards}, {recovery, oldCards}}},
    };

    const std::string folder = dir.path().string();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto setUp = [&] {
            for (const auto &name : {data, backup, recovery}) {
                fs::remove(name);
            }
            for (const auto &name : Leftovers(folder)) {
                fs::remove(dir / name);
            }
            for (const auto &[name, bytes] : c.before) {
                WriteBytes(name, bytes);
            }
        };
        std::vector<std::string> child = {CARD_WRITE_CHILD_PATH};
        child.insert(child.end(), c.args.begin(), c.args.end());

        setUp();
        const std::string log = logDir / "card-calls";
        fs::remove(log);
        ChildProcess dry(child, FaultEnvironment(folder, log, 0, ""));
        ASSERT_EQ(dry.Finish(10s), 0) << dry.Output();
        const std::string oldBytes = c.before.at(c.target);
        const std::string newBytes = ReadBytes(c.target);
        ASSERT_NE(oldBytes, newBytes);
        const long calls = CountLines(log);
        ASSERT_GE(calls, 4) << ReadBytes(log);

        for (long at = 1; at <= calls; ++at) {
            for (const std::string action : {"ENOSPC", "EIO", "short", "kill"}) {
                SCOPED_TRACE("call " + std::to_string(at) + " " + action);
                setUp();
                ChildProcess run(child, FaultEnvironment(folder, "", at, action));
                const int status = run.Finish(10s);
                const std::string after = ReadBytes(c.target);
                ASSERT_TRUE(after == oldBytes || after == newBytes) << after;
                if (status == 0) {
                    EXPECT_EQ(after, newBytes) << "a write reported as done must be done";
                } else if (!run.Killed()) {
                    EXPECT_NE(run.Output(), "written\n");
                    EXPECT_EQ(after, oldBytes);
                    EXPECT_TRUE(Leftovers(folder).empty());
                }
                // Every other file the write may touch is as it was, or (the backup of a save)
                // the data file's old cards, whole.
                for (const auto &[name, bytes] : c.before) {
                    if (name != c.target) {
                        EXPECT_EQ(ReadBytes(name), bytes) << name;
                    }
                }
                if (fs::exists(backup) && !c.before.count(backup)) {
                    EXPECT_EQ(ReadBytes(backup), oldCards);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tessary::reliability
