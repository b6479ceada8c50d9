// Helpers of the printing tests: outside tools with a time limit, PDF text read back, and
// pictures saved for a person to look at.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace tessary::print::testing {

struct ToolResult
{
    bool ran = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end, for at most `timeoutMs`; `ran` is false when it could not start
// or did not finish in time.
inline ToolResult runTool(const QString &program, const QStringList &args, int timeoutMs = 30000)
{
    ToolResult result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The text of each page of a PDF file, as pdftotext lays it out.
inline QStringList pdfPages(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext not found (poppler-utils is a test dependency)";
        return {};
    }
    const ToolResult r = runTool(tool, {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
    QStringList pages = r.out.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) {
        pages.pop_back();  // pdftotext ends every page with a form feed
    }
    return pages;
}

// The non-blank lines of a text, trimmed.
inline QStringList textLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines.push_back(line.trimmed());
        }
    }
    return lines;
}

// Where pictures for a person go (TESSARY_SCREENSHOT_DIR); empty when none are wanted.
inline QString screenshotPath(const char *name)
{
    const QString folder = qEnvironmentVariable("TESSARY_SCREENSHOT_DIR");
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(name));
}

}  // namespace tessary::print::testing
