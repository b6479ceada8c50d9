// Saving from the real main window into places that fail: a full file system, a folder that has
// turned read-only, a backup that cannot be rotated. Each time the error's message is shown, the
// previous data file stays whole, DataChanged stays true and closing still asks to save.
#include "file_test_util.h"
#include "window_fixture.h"

#include "app/dialogs.h"
#include "file/persistence.h"
#include "file/stream_format.h"
#include "file/table_io.h"

#include <QDir>
#include <QFile>

#include <fstream>
#include <linux/capability.h>
#include <signal.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessary::app::testing {
namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fault put in place for one case and taken away again; `Skip` holds why it cannot be had on
// this machine.
class Fault
{
public:
    virtual ~Fault() = default;
    virtual std::string Apply(const std::string &folder) = 0;
    virtual void Remove() = 0;
};

// Writes beyond a size fail as on a full disk (RLIMIT_FSIZE), for every user, mounted or not.
class FileSizeLimit : public Fault
{
public:
    std::string Apply(const std::string &) override
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = 16 * 1024;
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0 ? "" : "cannot limit the file size";
    }

    void Remove() override
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

// The case's folder becomes a small tmpfs holding the same files, then is filled to the brim.
class FullTmpfs : public Fault
{
public:
    std::string Apply(const std::string &folder) override
    {
        m_folder = folder;
        std::vector<std::pair<std::string, std::string>> files;
        for (const char *name : {"mydata.data", "tessary_pro.config"}) {
            files.emplace_back(name, ReadAll(folder + name));
        }
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            return "no tmpfs can be mounted here";
        }
        m_mounted = true;
        for (const auto &[name, bytes] : files) {
            std::ofstream(folder + name, std::ios::binary) << bytes;
        }
        std::ofstream filler(folder + "filler", std::ios::binary);
        const std::string block(1024, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
        return {};
    }

    void Remove() override
    {
        if (m_mounted) {
            ::unlink((m_folder + "filler").c_str());
        }
    }

    ~FullTmpfs() override
    {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// The folder (or one file in it) loses its write or read permission. Root passes permission
// checks, so for root the thread's override capabilities are dropped while the fault holds.
class Unpermitted : public Fault
{
public:
    Unpermitted(const char *name, mode_t mode)
        : m_name(name)
        , m_mode(mode)
    {}

    std::string Apply(const std::string &folder) override
    {
        m_path = folder + m_name;
        if (!SetOverride(false)) {
            return "cannot drop the permission override of root";
        }

        struct stat info
        {
        };

        ::stat(m_path.c_str(), &info);
        m_oldMode = info.st_mode & 07777;
        ::chmod(m_path.c_str(), m_mode);
        // Where permissions are not enforced (some file systems), there is no fault to test.
        const std::string probe = folder + (m_name.empty() ? "probe" : m_name);
        const int fd = ::open(probe.c_str(), m_name.empty() ? O_CREAT | O_WRONLY : O_RDONLY, 0600);
        if (fd >= 0) {
            ::close(fd);
            if (m_name.empty()) {
                ::unlink(probe.c_str());
            }
            return "permissions are not enforced here";
        }
        return {};
    }

    void Remove() override
    {
        ::chmod(m_path.c_str(), m_oldMode);
        SetOverride(true);
    }

private:
    static bool SetOverride(bool on)
    {
        if (::geteuid() != 0) {
            return true;
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            return false;
        }
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            if (on) {
                data[cap / 32].effective |= 1u << (cap % 32);
            } else {
                data[cap / 32].effective &= ~(1u << (cap % 32));
            }
        }
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    std::string m_name;  // "" for the folder itself
    mode_t m_mode;
    std::string m_path;
    mode_t m_oldMode = 0;
};

// The backup's name is taken by a folder, so the rotation cannot put the copy there.
class BackupIsAFolder : public Fault
{
public:
    std::string Apply(const std::string &folder) override
    {
        m_path = folder + "mydata.backup";
        ::mkdir(m_path.c_str(), 0700);
        return {};
    }

    void Remove() override { ::rmdir(m_path.c_str()); }

private:
    std::string m_path;
};

class SaveFaultTest : public WindowTest
{
};

TEST_F(SaveFaultTest, FailedSaveKeepsTheFileTheFlagAndTheQuestion)
{
    const std::string big(40 * 1024, 'n');  // more than the size limit and the tmpfs

    const struct
    {
        const char *what;
        std::function<std::unique_ptr<Fault>()> make;
        std::function<QString(const std::string &folder)> message;
    } kCases[] = {
        {"full disk (tmpfs)",
         [] {
             return std::make_unique<FullTmpfs>();
         },
         [](const std::string &) {
             return QStringLiteral("Stream write error.");
         }},
        {"full disk (file size limit)",
         [] {
             return std::make_unique<FileSizeLimit>();
         },
         [](const std::string &) {
             return QStringLiteral("Stream write error.");
         }},
        {"folder turned read-only",
         [] {
             return std::make_unique<Unpermitted>("", 0555);
         },
         [](const std::string &f) {
             return QString::fromStdString("Cannot create file \"" + f +
                                           "mydata.backup\". Permission denied.");
         }},
        {"data file unreadable for the backup",
         [] {
             return std::make_unique<Unpermitted>("mydata.data", 0200);
         },
         [](const std::string &f) {
             return QString::fromStdString("Cannot open file \"" + f +
                                           "mydata.data\". Permission denied.");
         }},
        {"backup name taken by a folder",
         [] {
             return std::make_unique<BackupIsAFolder>();
         },
         [](const std::string &f) {
             return QString::fromStdString("Cannot create file \"" + f +
                                           "mydata.backup\". Is a directory.");
         }},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir caseDir;
        dir.swap(caseDir);
        file::testing::WriteCardFile(path("mydata.data"), {"Smith"});
        std::ofstream(path("tessary_pro.config")) << "[form]\n";
        dialogs = std::make_shared<ScriptedDialogs>();
        const std::string before = ReadAll(path("mydata.data"));
        TfrmMain &w = start();
        ASSERT_EQ(w.qelCards.RecordCount(), 1);
        w.qelCards.Edit();
        w.qelCards.FieldByName("TEXT").SetAsString(big);
        ASSERT_TRUE(w.DataChanged);
        // A first close attempt writes the settings; under the fault they are then unchanged and
        // need no new file.
        dialogs->answers.push_back(answer(mrCancel));
        ASSERT_FALSE(close());
        dialogs->shown.clear();

        std::unique_ptr<Fault> fault = c.make();
        const std::string skip = fault->Apply(folder());
        if (!skip.empty()) {
            std::printf("[  SKIPPED ] %s: %s\n", c.what, skip.c_str());
            fault->Remove();
            dialogs->answers.push_back(answer(mrNo));
            close();
            fault.reset();
            dir.swap(caseDir);
            continue;
        }

        w.btnSave->trigger();
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0], c.message(folder()));
        EXPECT_TRUE(w.DataChanged);
        EXPECT_TRUE(w.HasUnsavedChanges());

        // Closing asks; Yes tries the save again, which fails the same way and keeps the window.
        dialogs->answers.push_back(answer(mrYes));
        EXPECT_FALSE(close());
        EXPECT_EQ(dialogs->shown, std::vector<QString>{"tessary::app::TfrmClose"});
        ASSERT_EQ(dialogs->messages.size(), 2u);
        EXPECT_EQ(dialogs->messages[1], c.message(folder()));
        EXPECT_TRUE(w.DataChanged);

        fault->Remove();
        EXPECT_EQ(ReadAll(path("mydata.data")), before) << "the previous data file is whole";
        QDir folderNow(dir.path());
        EXPECT_TRUE(folderNow.entryList({"*.tmp*"}, QDir::Files | QDir::Hidden).isEmpty())
            << "a failed save left a temporary file";

        // With the fault gone, the same close saves and ends.
        dialogs->answers.push_back(answer(mrYes));
        EXPECT_TRUE(close());
        EXPECT_NE(ReadAll(path("mydata.data")).find(big), std::string::npos);
        fault.reset();
        dir.swap(caseDir);
    }
}

}  // namespace

}  // namespace tessary::app::testing
