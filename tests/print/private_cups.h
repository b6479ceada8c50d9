// A private CUPS server for the label tests: its own configuration, port and spool in a
// temporary folder, a LabelWriter 450 queue whose device is a file, and its jobs read over IPP.
// Every client of the process (Qt's too) reaches it through CUPS_SERVER, which main sets from
// freePort() before anything asks.
#pragma once

#include "print_test_util.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tessary::print::testing {

// Every command here names this queue: lpadmin, cupsenable, cupsaccept, lpstat and the printer URI
// of ipptool. So jobs and waitForJob only ever see jobs sent to it.
inline constexpr const char *kQueue = "LabelWriter-450";

// Owns a temporary folder and the cupsd process. The folder holds both configuration files, the
// spool, cache, state and log folders, and the label output file. start must succeed before jobs
// or waitForJob can give answers, and stop ends the process.
class PrivateCups
{
public:
    // Starts cupsd and adds the queue; on failure says why and leaves nothing running.
    bool start(QString &why)
    {
        // With a list of paths given, findExecutable searches only these two folders and not PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/bin"})
                .isEmpty()) {
            why = QStringLiteral("cupsd is not installed");
            return false;
        }
        const QString root = m_dir.path();
        // These folders must exist before cupsd starts, because cups-files.conf below points its
        // request, cache, state and log locations into them.
        for (const char *sub : {"spool", "cache", "state", "log"}) {
            QDir(root).mkpath(QString::fromLatin1(sub));
        }
        write(QStringLiteral("cups-files.conf"),
              QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                             "StateDir %1/state\nAccessLog %1/log/access_log\n"
                             "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                             "SystemGroup root\nFileDevice Yes\n")
                  .arg(root));
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen %1\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                             "MaxLogSize 0\n<Location />\n  Order allow,deny\n  Allow all\n"
                             "</Location>\n<Policy default>\n  <Limit All>\n"
                             "    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n")
                  .arg(server().replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"))));
        m_cupsd.setProgram(QStringLiteral("cupsd"));
        // -f keeps cupsd in the foreground, so m_cupsd tracks the scheduler itself and stop can
        // end it. -c and -s name the two files written just above.
        m_cupsd.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start();
        // waitForStarted only shows that the program was launched; whether it answers requests yet
        // is checked next.
        if (!m_cupsd.waitForStarted(5000)) {
            why = QStringLiteral("cupsd did not start: ") + m_cupsd.errorString();
            return false;
        }
        // When the scheduler never answers, the tail of the error log goes into the reason and the
        // process is ended.
        if (!waitForScheduler()) {
            why = QStringLiteral("the scheduler did not come up: ") + log();
            stop();
            return false;
        }
        // The device is label.prn in the temporary folder, so every label printed lands there. -E
        // enables the queue, and the -m model is a PPD from the DYMO driver; when that driver is
        // absent, this call fails.
        const ToolResult added =
            runTool(QStringLiteral("lpadmin"), {"-p", kQueue, "-E", "-v", "file://" + outputFile(),
                                                "-m", "dymo:0/cups/model/lw450.ppd"});
        if (!added.ran || added.exitCode != 0) {
            why = QStringLiteral(
                      "the LabelWriter queue could not be added (is "
                      "printer-driver-dymo installed?): ") +
                  added.err;
            stop();
            return false;
        }
        // These two calls make sure the queue both runs and accepts jobs before any test prints to
        // it.
        runTool(QStringLiteral("cupsenable"), {kQueue});
        runTool(QStringLiteral("cupsaccept"), {kQueue});
        return true;
    }

    // Sends a terminate request first and waits up to 10 s. It kills the process only if it has
    // not ended by then. With nothing running, it does nothing.
    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000)) {
                m_cupsd.kill();
                m_cupsd.waitForFinished();
            }
        }
    }

    // Read again on every call, so it always follows the CUPS_SERVER value that main set.
    static QString server() { return qEnvironmentVariable("CUPS_SERVER"); }

    QString outputFile() const { return m_dir.filePath(QStringLiteral("label.prn")); }

    // Returns at most the last 2000 bytes of the scheduler's error log, for failure messages. When
    // the log cannot be opened, nothing is read and the result is empty.
    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/error_log")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll().right(2000));
    }

    // One job as jobs parses it from ipptool's output. state holds the job-state keyword, which
    // waitForJob compares with "completed", "canceled", "aborted" and "processing-stopped".
    struct Job
    {
        int id = 0;
        QString state;
        QString media;  // the media size keyword the job carries
    };

    // The jobs of the queue, oldest first.
    std::vector<Job> jobs() const
    {
        // The ipptool test file is written only once per folder and reused by later calls. $uri is
        // filled in by ipptool from the printer URI given on its command line.
        const QString test = m_dir.filePath(QStringLiteral("jobs.test"));
        if (!QFile::exists(test)) {
            QFile file(test);
            file.open(QIODevice::WriteOnly);
            file.write(
                "{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                " ATTR charset attributes-charset utf-8\n"
                " ATTR naturalLanguage attributes-natural-language en\n"
                " ATTR uri printer-uri $uri\n ATTR keyword which-jobs all\n"
                " ATTR keyword requested-attributes job-id,job-state,media\n"
                " DISPLAY job-id\n DISPLAY job-state\n DISPLAY media\n}\n");
        }
        // -c makes ipptool print a first row of column names, then one line of comma-separated
        // values per job, in the order of the DISPLAY lines.
        const ToolResult r =
            runTool(QStringLiteral("ipptool"),
                    {"-c", QStringLiteral("ipp://%1/printers/%2").arg(server(), kQueue), test});
        std::vector<Job> out;
        // mid(1) drops the row of column names. Lines with fewer than two cells, such as a
        // trailing empty line, are skipped. A missing media cell becomes an empty string through
        // value(2).
        for (const QString &line : r.out.split(QLatin1Char('\n')).mid(1)) {
            const QStringList cells = line.trimmed().split(QLatin1Char(','));
            if (cells.size() >= 2) {
                out.push_back({cells[0].toInt(), cells[1], cells.value(2)});
            }
        }
        // CUPS gives job ids in rising order, so sorting by id puts the oldest job first.
        std::sort(out.begin(), out.end(), [](const Job &a, const Job &b) {
            return a.id < b.id;
        });
        return out;
    }

    // Waits, for at most 30 s, until the job is done; fails fast when it stops.
    ::testing::AssertionResult waitForJob(int id) const
    {
        // steady_clock is used so that a change of the wall clock cannot stretch or shorten the 30
        // s wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Each pass asks ipptool again. A job not listed yet simply leads to another pass.
            for (const auto &[job, state, media] : jobs()) {
                if (job != id) {
                    continue;
                }
                if (state == QStringLiteral("completed")) {
                    return ::testing::AssertionSuccess();
                }
                // All three states count as final failures here, so the wait stops at once with
                // the log instead of running out the 30 s.
                if (state == QStringLiteral("canceled") || state == QStringLiteral("aborted") ||
                    state == QStringLiteral("processing-stopped")) {
                    return ::testing::AssertionFailure()
                           << "job " << id << " " << state.toStdString() << "\n"
                           << log().toStdString();
                }
            }
            // The queue itself can stop while its job still looks unfinished. lpstat -p then
            // reports the queue as disabled, and that also ends the wait.
            const ToolResult printer = runTool(QStringLiteral("lpstat"), {"-p", kQueue});
            if (printer.out.contains(QStringLiteral("disabled"))) {
                return ::testing::AssertionFailure()
                       << "the queue stopped: " << printer.out.toStdString() << log().toStdString();
            }
            // Each pass takes 200 ms plus the time of the ipptool and lpstat calls.
            QThread::msleep(200);
        }
        return ::testing::AssertionFailure() << "job " << id << " not done in 30 s\n"
                                             << log().toStdString();
    }

private:
    // Tries up to 100 times, 100 ms apart, with each lpstat call limited to 5 s. It gives up at
    // once if cupsd has already exited.
    bool waitForScheduler()
    {
        for (int i = 0; i < 100; ++i) {
            if (m_cupsd.state() == QProcess::NotRunning) {
                return false;
            }
            // lpstat -r exits 0 whether or not the scheduler runs: read what it says.
            const ToolResult r = runTool(QStringLiteral("lpstat"), {"-r"}, 5000);
            if (r.out.contains(QStringLiteral("scheduler is running"))) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }

    // Writes the text as UTF-8 into the temporary folder and replaces any earlier file of that
    // name.
    void write(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }

    // Removed together with this object, and with it everything cupsd wrote there.
    QTemporaryDir m_dir;
    QProcess m_cupsd;
};

// A free port on the loopback interface, for the private server.
inline int freePort()
{
    // Binding to port 0 lets the kernel choose an unused loopback port, which getsockname then
    // reads back.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    // Stays 0 when socket, bind or getsockname fails, so callers see 0 instead of a port.
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    // The socket is closed before returning, so the port is free for cupsd to bind. The port is
    // only found free here; it is not held for cupsd.
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

}  // namespace tessary::print::testing
