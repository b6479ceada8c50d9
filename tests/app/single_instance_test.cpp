// Two starts of the real program, as separate processes, give one running instance.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString copyProgram(const QTemporaryDir &dir)
{
    const QString target = dir.filePath(QStringLiteral("tessary_pro"));
    // The copy sits in the test's own folder, so the tessary_pro.config that the first start
    // writes beside it, and that the test waits for, belongs to this test alone.
    QFile::copy(QStringLiteral(TESSARY_PRO_PATH), target);
    return target;
}

// Offscreen, with a runtime folder of the test's own so that parallel tests never meet.
QProcessEnvironment programEnvironment(const QTemporaryDir &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

// Polls every 50 ms and checks once more when the time is up. For example, ms 10000 gives 200
// polls plus that last check.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (condition()) {
            return true;
        }
        QTest::qWait(50);
    }
    return condition();
}

TEST(SingleInstance, SecondAndSimultaneousStartsEndAndLeaveOneRunning)
{
    QTemporaryDir dir, runtime;
    const QString program = copyProgram(dir);
    const QProcessEnvironment env = programEnvironment(runtime);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {QStringLiteral("--portable")});
    ASSERT_TRUE(first.waitForStarted(5000));
    // Waiting for the config file makes sure the first instance is up before the later starts look
    // for it.
    ASSERT_TRUE(waitFor(
        [&] {
            return QFile::exists(dir.filePath(QStringLiteral("tessary_pro.config")));
        },
        10000));

    // A second start and then two at once: each ends at once with status 0.
    std::vector<std::unique_ptr<QProcess>> later;
    for (int i = 0; i < 3; ++i) {
        later.push_back(std::make_unique<QProcess>());
        later.back()->setProcessEnvironment(env);
        later.back()->start(program, {QStringLiteral("--portable")});
        // Only the first later start is waited for on its own. The other two are started back to
        // back and run at the same time.
        if (i == 0) {
            ASSERT_TRUE(later.back()->waitForFinished(10000));
        }
    }
    for (auto &p : later) {
        // A process that has already ended makes waitForFinished return false, so its state is
        // checked first.
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    // If terminate does not end the program within 5 s, it is killed.
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

TEST(SingleInstance, TwoStartsAtTheSameMomentGiveOneInstance)
{
    QTemporaryDir dir, runtime;
    const QString program = copyProgram(dir);
    const QProcessEnvironment env = programEnvironment(runtime);
    QProcess a, b;
    for (QProcess *p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->start(program, {QStringLiteral("--portable")});
    }
    // Exactly one of them ends by itself.
    ASSERT_TRUE(waitFor(
        [&] {
            return a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning;
        },
        15000));
    // The half-second pause lets the other process end too if it was going to, before the running
    // ones are counted.
    QTest::qWait(500);
    const int running = (a.state() == QProcess::Running) + (b.state() == QProcess::Running);
    EXPECT_EQ(running, 1);
    for (QProcess *p : {&a, &b}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        } else {
            // Only the process that ended by itself has its exit code checked. The one still
            // running was killed.
            EXPECT_EQ(p->exitCode(), 0);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // QTest::qWait processes events, so this application object must exist before any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
