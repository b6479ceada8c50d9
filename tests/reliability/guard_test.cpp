// The guards that keep one program per data file and keep other users out: the data file's lock,
// the private runtime folder, the instance socket seen from another user, and a start while the
// running program is stopped. Programs run as processes of their own.
#include "child_process.h"
#include "file_test_util.h"

#include "app/single_instance.h"
#include "file/data_file_lock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace tessary::reliability {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using file::TDataFileLock;
using file::testing::TempDir;

constexpr uid_t kOtherUser = 65534;  // nobody

bool WaitForFile(const std::string &path, std::chrono::milliseconds limit)
{
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return fs::exists(path);
}

TEST(DataFileLock, OneHolderAtATimeAlsoThroughALink)
{
    TempDir dir;
    file::testing::WriteCardFile(dir / "mydata.data", {"Smith"});
    fs::create_symlink(dir / "mydata.data", dir / "link.data");
    auto first = std::make_unique<TDataFileLock>(dir / "mydata.data");
    ASSERT_EQ(first->TryLock(), TDataFileLock::Status::Held);

    struct stat info
    {
    };

    ASSERT_EQ(::stat(first->LockFileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "others must be able to see the lock";

    TDataFileLock second(dir / "link.data");
    EXPECT_EQ(second.LockFileName(), first->LockFileName());
    EXPECT_EQ(second.TryLock(), TDataFileLock::Status::Busy);
    first.reset();
    EXPECT_FALSE(fs::exists(dir / "mydata.data.lock")) << "the lock file goes with the lock";
    EXPECT_EQ(second.TryLock(), TDataFileLock::Status::Held);
}

TEST(PrivateRuntimeFolder, AFallbackOpenToOthersOrALinkIsNotUsed)
{
    QTemporaryDir temp;
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const std::string fallback =
        temp.path().toStdString() + "/varnowe-tessary-pro-" + std::to_string(::getuid());

    EXPECT_EQ(app::PrivateRuntimeFolder().toStdString(), fallback) << "made when missing";

    struct stat info
    {
    };

    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod(fallback.c_str(), 0755);
    EXPECT_TRUE(app::PrivateRuntimeFolder().isEmpty()) << "open to others";
    fs::remove(fallback);
    fs::create_directory(temp.path().toStdString() + "/elsewhere");
    fs::create_directory_symlink(temp.path().toStdString() + "/elsewhere", fallback);
    EXPECT_TRUE(app::PrivateRuntimeFolder().isEmpty()) << "a link someone made";

    // A runtime folder that is not private is passed over too.
    qputenv("XDG_RUNTIME_DIR", (temp.path() + "/elsewhere").toLocal8Bit());
    ::chmod((temp.path().toStdString() + "/elsewhere").c_str(), 0755);
    EXPECT_TRUE(app::PrivateRuntimeFolder().isEmpty());
    qunsetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
}

// A process of another user tries to reach the running instance's socket and to make a socket
// of its own under the same name. Returns the child's exit code: 0 when both were refused.
int OtherUserTries(const std::string &socketPath)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
            ::_exit(3);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        const int reach = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(reach, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            ::_exit(1);
        }
        const int take = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::unlink(socketPath.c_str());
        if (::bind(take, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RunningProgramTest : public ::testing::Test
{
protected:
    RunningProgramTest() { fs::copy_file(TESSARY_PRO_PATH, dir / "tessary_pro"); }

    std::unique_ptr<ChildProcess> startProgram()
    {
        auto program = std::make_unique<ChildProcess>(
            std::vector<std::string>{dir / "tessary_pro", "--portable"},
            std::vector<std::string>{"QT_QPA_PLATFORM=offscreen",
                                     "XDG_RUNTIME_DIR=" + runtime.path().string()});
        EXPECT_TRUE(WaitForFile(dir / "mydata.data.lock", 15s));
        return program;
    }

    TempDir dir;
    TempDir runtime;  // mode 0700, as a runtime folder is
};

TEST_F(RunningProgramTest, AnotherUserCanNeitherReachNorTakeTheInstanceName)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    ::chmod(runtime.path().c_str(), 0700);
    auto program = startProgram();
    const std::string socketPath = runtime / "varnowe-tessary-pro";
    ASSERT_TRUE(fs::is_socket(socketPath));
    EXPECT_EQ(OtherUserTries(socketPath), 0);
    EXPECT_TRUE(fs::is_socket(socketPath)) << "the name is still the running instance's";
}

TEST_F(RunningProgramTest, AStartWhileTheRunningProgramIsStoppedEndsWithAMessage)
{
    auto program = startProgram();
    const std::string before = file::testing::ReadBytes(dir / "mydata.data");
    ASSERT_EQ(::kill(program->Pid(), SIGSTOP), 0);

    // The start-up of a second window on the same folder, in a process of its own.
    ChildProcess second({STARTUP_PROBE_PATH, dir.path().string(), "yes"});
    EXPECT_EQ(second.Finish(10s), 0);
    EXPECT_EQ(second.Output(), "message The data file " + (dir / "mydata.data") +
                                   " is in use by another running Varnowe Tessary Pro that does "
                                   "not answer. The program will now close.\nends 1\n");
    EXPECT_EQ(file::testing::ReadBytes(dir / "mydata.data"), before);
    ::kill(program->Pid(), SIGCONT);
}

// Start-up and tessary_cards meet a data file that cannot be read for a reason other than its
// content: each says why within a second, calls nothing corrupt and offers no backup.
class UnreadableDataFileTest : public ::testing::Test
{
protected:
    UnreadableDataFileTest()
    {
        ::chmod(dir.path().c_str(), 0755);
        file::testing::WriteBytes(dir / "tessary_pro.config", "[form]\n");
        ::chmod((dir / "tessary_pro.config").c_str(), 0644);
        file::testing::WriteCardFile(dir / "mydata.backup", {"Backup"});
    }

    // Runs the start-up in the folder; `asOther` runs it as another user.
    std::string startUp(bool asOther)
    {
        std::vector<std::string> args = {STARTUP_PROBE_PATH, dir.path().string(), "yes"};
        if (asOther) {
            args.insert(args.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        const auto begin = std::chrono::steady_clock::now();
        ChildProcess probe(args);
        EXPECT_EQ(probe.Finish(10s), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
        return probe.Output();
    }

    TempDir dir;
};

TEST_F(UnreadableDataFileTest, AFifoIsRefusedWithoutBeingOpened)
{
    ASSERT_EQ(::mkfifo((dir / "mydata.data").c_str(), 0600), 0);
    EXPECT_EQ(startUp(false), "message Cannot read data file " + (dir / "mydata.data") +
                                  ". It is a FIFO, not a regular file. The program will now "
                                  "close.\nends 1\n");

    const auto begin = std::chrono::steady_clock::now();
    ChildProcess dump({TESSARY_CARDS_PATH, "dump", dir / "mydata.data"});
    EXPECT_EQ(dump.Finish(10s), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_TRUE(fs::is_fifo(dir / "mydata.data"));
}

TEST_F(UnreadableDataFileTest, AnotherUsersFileIsNotCalledCorrupt)
{
    file::testing::WriteCardFile(dir / "mydata.data", {"Theirs"});
    const bool root = ::getuid() == 0;
    if (root && !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "setpriv is needed to start as another user";
    }
    if (!root) {
        ::chmod((dir / "mydata.data").c_str(), 0);  // the owner refused, as another user is
    }
    const std::string before = file::testing::ReadBytes(dir / "mydata.data");
    EXPECT_EQ(startUp(root), "message Cannot read data file " + (dir / "mydata.data") +
                                 ". Permission denied. The program will now close.\nends 1\n");
    EXPECT_EQ(file::testing::ReadBytes(dir / "mydata.data"), before) << "not restored over";
}

// The system's signals end a run through the close: the first brings the close question up; one
// more while it is open ends the run, keeping the unsaved card in the recovery file beside the
// data file, which the next start offers.
TEST(Signals, EndTheRunThroughTheCloseAndKeepUnsavedCardsForTheNextStart)
{
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(number));
        TempDir dir;
        file::testing::WriteBytes(dir / "tessary_pro.config", "[form]\n");
        file::testing::WriteCardFile(dir / "mydata.data", {"Smith"});
        const std::string before = file::testing::ReadBytes(dir / "mydata.data");
        const std::string recovery = dir / "mydata.data.recovery";

        ChildProcess run({STARTUP_PROBE_PATH, dir.path().string(), "wait", "edit"});
        ASSERT_TRUE(run.WaitFor("ready \n", 10s)) << run.Output();
        ::kill(run.Pid(), number);
        ASSERT_TRUE(run.WaitFor("dialog tessary::app::TfrmClose", 5s)) << run.Output();
        EXPECT_NE(file::testing::ReadBytes(dir / "tessary_pro.config").find("data_file="),
                  std::string::npos)
            << "the close wrote the settings first";
        ::kill(run.Pid(), number);
        EXPECT_EQ(run.Finish(10s), 0);
        EXPECT_NE(run.Output().find("exited"), std::string::npos) << run.Output();

        EXPECT_EQ(file::testing::ReadBytes(dir / "mydata.data"), before);
        EXPECT_FALSE(fs::exists(dir / "mydata.backup"));
        ASSERT_TRUE(fs::exists(recovery));
        EXPECT_NE(file::testing::ReadBytes(recovery).find("unsaved edit"), std::string::npos);

        // The next start offers it; Yes opens it and keeps the file until a save, No deletes it.
        ChildProcess yes({STARTUP_PROBE_PATH, dir.path().string(), "yes"});
        EXPECT_EQ(yes.Finish(10s), 0);
        EXPECT_EQ(yes.Output(),
                  "question Cards that were not saved when the program last ended "
                  "were kept in " +
                      recovery + ".\nends 0\ncard Smith\n");
        EXPECT_TRUE(fs::exists(recovery));
        ChildProcess no({STARTUP_PROBE_PATH, dir.path().string(), "no"});
        EXPECT_EQ(no.Finish(10s), 0);
        EXPECT_FALSE(fs::exists(recovery));
    }
}

}  // namespace
}  // namespace tessary::reliability

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
