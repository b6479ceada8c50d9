// Starting a helper program as a child process with its standard output on a pipe, reading what
// it says with a time limit, and ending it.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace tessary::reliability {

class ChildProcess
{
public:
    // Starts `args[0]` with `args` and this process's environment plus `env` ("NAME=value"
    // each); its standard output comes to this side, its standard error stays the test's.
    explicit ChildProcess(const std::vector<std::string> &args,
                          const std::vector<std::string> &env = {})
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char *> argv;
        for (const auto &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        // The given ones first: the first of two equal names is the one a program reads.
        std::vector<char *> envp;
        for (const auto &e : env) {
            envp.push_back(const_cast<char *>(e.c_str()));
        }
        for (char **e = environ; *e != nullptr; ++e) {
            envp.push_back(*e);
        }
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = fds[0];
    }

    ~ChildProcess()
    {
        Kill();
        if (m_out >= 0) {
            ::close(m_out);
        }
    }

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool Started() const { return m_pid > 0; }

    pid_t Pid() const { return m_pid; }

    // True when the child ended by SIGKILL (valid once Finish or Kill has collected it).
    bool Killed() const { return WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGKILL; }

    // Reads until the output holds `marker` or ends, or `limit` has passed; true when found.
    bool WaitFor(const std::string &marker, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (m_output.find(marker) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                return m_output.find(marker) != std::string::npos;
            }
        }
        return true;
    }

    // Kills the child with SIGKILL, waits for it and collects the rest of its output.
    void Kill()
    {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        while (ReadSome(0)) {
        }
    }

    // Waits up to `limit` for the child to end by itself and collects all its output; kills it
    // when the time is up. Returns its exit code, or -1 when it did not exit normally.
    int Finish(std::chrono::milliseconds limit)
    {
        WaitFor(std::string(1, '\0'), limit);  // reads to the end of the output or the limit
        Kill();
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    const std::string &Output() const { return m_output; }

private:
    // One read of whatever is there within `timeoutMs`; false at the end of the output or on
    // time-out.
    bool ReadSome(int timeoutMs)
    {
        pollfd p{m_out, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        m_output.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = 0;
    std::string m_output;
};

}  // namespace tessary::reliability
