// An advisory lock tied to a data file, so that two programs (of any user, or two copies) never
// write one file. The lock is taken on a small file beside the data file's target,
// "<target>.lock": a save replaces the data file itself, so a lock on it would not outlive the
// first save.
#pragma once

#include <string>

namespace tessary::file {

class TDataFileLock
{
public:
    enum class Status {
        Held,    // this object holds the lock
        Busy,    // another open file holds it (another program, or another lock object)
        Absent,  // no lock can be had here: the folder takes no new file and none is there
    };

    // Takes nothing yet. `dataFile` may be a symbolic link (the lock sits beside its target).
    explicit TDataFileLock(const std::string &dataFile);
    // Gives the lock up and removes the lock file when it is held.
    ~TDataFileLock();
    TDataFileLock(const TDataFileLock &) = delete;
    TDataFileLock &operator=(const TDataFileLock &) = delete;

    // Tries once, without waiting. The lock file is created readable by every user (it holds
    // nothing), so that another user's program can find this lock held.
    Status TryLock();

    bool Held() const { return m_fd >= 0; }

    const std::string &LockFileName() const { return m_lockPath; }

private:
    std::string m_lockPath;
    int m_fd = -1;
};

}  // namespace tessary::file
