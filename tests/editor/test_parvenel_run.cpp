// The real editor program, started as a user starts it.
#include "support/processstatus.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

// A write past a file-size limit ("ulimit -f") must fail as on a full disk, with the Save's
// message, instead of ending the editor and losing the unsaved edits. The start-up arranges it;
// the signal is handled rather than ignored, so the programs it opens get the usual default.
TEST(ParvenelProgram, HandlesTheFileSizeLimitSignalFromItsStartUp)
{
    const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home.path());
    process.start(QStringLiteral(PARVENEL_BINARY), {});
    ASSERT_TRUE(process.waitForStarted(10000));

    QElapsedTimer waited;
    waited.start();
    const auto handled = [&] {
        return testsupport::signalInMask(process.processId(), "SigCgt", SIGXFSZ);
    };
    while (!handled() && waited.elapsed() < 20000 && process.state() == QProcess::Running)
        QThread::msleep(10);
    EXPECT_TRUE(handled()) << process.readAllStandardError().data();
    EXPECT_FALSE(testsupport::signalInMask(process.processId(), "SigIgn", SIGXFSZ));
    EXPECT_EQ(process.state(), QProcess::Running);

    process.kill();
    process.waitForFinished(10000);
}
