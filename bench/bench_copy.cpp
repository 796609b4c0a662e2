// The menu's Copy button on a 1 GiB file beside `cp SRC DST && sync DST`, onto a new destination
// and onto an existing one.
//
// The copy has its data on disk before it renames the new file into place, so the fair peer is
// cp followed by a sync of the copied file; both read the source from a warm cache. The menu
// side is the real window: its button, its folder answer and its progress bar, painted as it
// moves.
#include "comparison.h"
#include "menu/mainwindow.h"
#include "platform/widgets/desktop.h"
#include "process.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;

QString benchFolder()
{
    const QByteArray configured = qgetenv("VELLIX_BENCH_DISCS");
    const QString folder = configured.isEmpty() ? QDir::tempPath() + QStringLiteral("/vellix-bench")
                                                : QFile::decodeName(configured);
    QDir().mkpath(folder);
    return folder;
}

// A disc of one program whose file is the 1 GiB source, and the folder it is copied into.
QString discFolder()
{
    return benchFolder() + QStringLiteral("/copy-disc");
}

QString source()
{
    return discFolder() + QStringLiteral("/source.bin");
}

QString targetFolder()
{
    return benchFolder() + QStringLiteral("/copy-target");
}

QString destination()
{
    return targetFolder() + QStringLiteral("/source.bin");
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_copy: %s\n", qPrintable(what));
    std::exit(1);
}

// Random bytes, so that no file system can store the file as holes.
void makeDisc()
{
    QDir().mkpath(discFolder());
    QDir().mkpath(targetFolder());
    QFile description(discFolder() + QStringLiteral("/program.tolm"));
    if (!description.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        description.write("[Info]\r\nType=Bench\r\nName=Copy\r\nFile=source.bin\r\n") < 0)
        fail(QStringLiteral("cannot write the description"));
    description.close();

    QFile file(source());
    if (file.size() == kFileSize)
        return;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write the source"));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                              block.size() / 4);
        if (file.write(block) != block.size())
            fail(QStringLiteral("cannot write the source"));
    }
}

void warmCache()
{
    QFile file(source());
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the source"));
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (file.read(block.data(), block.size()) > 0) {
    }
}

void cpAndSync()
{
    const std::string from = QFile::encodeName(source()).toStdString();
    const std::string to = QFile::encodeName(destination()).toStdString();
    bench::run({{"cp", from, to}});
    bench::run({{"sync", to}});
}

// Writes out whatever is pending on the target's file system.
void settle()
{
    const int folder =
        ::open(QFile::encodeName(targetFolder()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || syncfs(folder) != 0)
        fail(QStringLiteral("cannot sync the target's file system"));
    ::close(folder);
}

// An existing destination as a user meets it: on disk, not in memory. (A file just written stays
// in the page cache, and on some machines the next large write then stalls behind it; only the
// copy, which writes beside the old file, would pay for that.)
void dropFromCache(const QString &path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (file < 0 || posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED) != 0)
        fail(QStringLiteral("cannot drop the destination from the cache"));
    ::close(file);
}

// Each run starts from the same state, whichever side ran before it: no destination, or one of
// the same size on disk; and nothing of the run before still being written out.
void prepare(bool existing)
{
    QFile::remove(destination());
    if (existing) {
        cpAndSync();
        dropFromCache(destination());
    }
    settle();
}

// Answers the folder dialog with the target folder; any message box is a failed copy.
class BenchDesktop : public platform::Desktop
{
public:
    platform::MessageResult messageBox(QWidget *, const QString &, const QString &text,
                                       platform::MessageIcon, platform::MessageButtons) override
    {
        fail(text);
    }
    std::optional<QString> chooseFolder(QWidget *, const QString &) override
    {
        return targetFolder();
    }
    void openWithShell(const QString &) override {}
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    makeDisc();
    warmCache();

    BenchDesktop desktop;
    TForm1 window(desktop, discFolder() + QLatin1Char('/'), {});
    window.show();
    auto *button = window.findChild<QPushButton *>(QStringLiteral("btCopyTo"));
    if (button == nullptr || !button->isEnabled())
        fail(QStringLiteral("no copy button to press"));

    for (const bool existing : {false, true}) {
        bench::compare(
            existing ? "CopyOntoExisting" : "CopyToNew", "cp+sync",
            [button, existing] {
                prepare(existing);
                return bench::timed([button] { button->click(); });
            },
            [existing] {
                prepare(existing);
                return bench::timed(cpAndSync);
            });
    }
    const int result = bench::runComparisons(argc, argv);
    QFile::remove(destination());
    return result;
}
