// The real program, started from the root of a disc the way the disc starts it.
#include "platform/system/text.h"
#include "support/processstatus.h"
#include "support/testdisc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using testsupport::TestDisc;

namespace {

// True once the process handles SIGTERM itself, which it arranges just before it builds its
// window: from then on the request ends it through its window.
bool handlesTerminate(qint64 pid)
{
    return testsupport::signalInMask(pid, "SigCgt", SIGTERM);
}

} // namespace

TEST(AutorunProgram, OpensOnItsOwnDiscAndEndsThroughItsWindow)
{
    TestDisc disc;
    disc.file(
        QStringLiteral("autorun.ini"),
        platform::encodeAnsi(QString::fromUtf8("[autorun]\r\nname=Тестовый диск\r\n")).value());
    disc.description(QStringLiteral("chess"), QString::fromUtf8("Игры"),
                     QString::fromUtf8("Шахматы"), QString::fromUtf8("Игра"),
                     QStringLiteral("chess.exe"), QStringLiteral("chess.bmp"));
    disc.file(QStringLiteral("chess/chess.exe"), "MZ");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(disc.path(QStringLiteral("chess/chess.bmp")), "BMP"));

    const QString program = disc.path(QStringLiteral("autorun"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(AUTORUN_BINARY), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    // Started from elsewhere: the program finds the disc through its own folder.
    const QTemporaryDir elsewhere;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(elsewhere.path());
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000));

    QElapsedTimer waited;
    waited.start();
    while (!handlesTerminate(process.processId()) && waited.elapsed() < 20000 &&
           process.state() == QProcess::Running)
        QThread::msleep(10);
    ASSERT_TRUE(handlesTerminate(process.processId())) << process.readAllStandardError().data();
    // A write past a file-size limit fails as on a full disk instead of ending the program; the
    // signal is handled rather than ignored, so the programs it starts get the usual default.
    EXPECT_TRUE(testsupport::signalInMask(process.processId(), "SigCgt", SIGXFSZ));
    EXPECT_FALSE(testsupport::signalInMask(process.processId(), "SigIgn", SIGXFSZ));

    // The request is taken up by the event loop, which runs only once the window is shown;
    // closing that window is what ends the program, so a clean end shows that it got there.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000)) << "still running";
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.data();
    EXPECT_EQ(process.exitCode(), 0) << errors.data();
    EXPECT_FALSE(errors.contains("ASSERT")) << errors.data();
}
