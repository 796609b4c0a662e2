#include "discgen.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

constexpr int kMaxDepth = 8;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a file of the synthetic disc");
}

} // namespace

int generateDisc(const QString &root, int folders, unsigned seed)
{
    if (!QDir().mkpath(root))
        throw std::runtime_error("cannot create the synthetic disc's folder");
    std::mt19937 random(seed);
    struct Folder
    {
        QString path;
        int depth;
    };
    // Candidates for a parent: every folder not yet at the deepest level.
    std::vector<Folder> open{{QDir::cleanPath(root), 0}};
    int descriptions = 0;
    for (int i = 1; i < folders; ++i) {
        // Recent folders are chosen more often, which gives deep, uneven branches.
        const std::size_t span = std::min<std::size_t>(open.size(), 2000);
        std::uniform_int_distribution<std::size_t> pick(open.size() - span, open.size() - 1);
        const Folder parent = open[random() % 4 == 0 ? random() % open.size() : pick(random)];
        const bool hidden = i % 250 == 3;
        const QString name =
            (hidden ? QStringLiteral(".cache%1") : QStringLiteral("Program %1")).arg(i);
        const QString path = parent.path + QLatin1Char('/') + name;
        if (!QDir().mkdir(path))
            throw std::runtime_error("cannot create a folder of the synthetic disc");
        if (i % 10 == 0) {
            const QByteArray text = "[Info]\r\nType=Category " + QByteArray::number(i % 37) +
                                    "\r\nName=Program " + QByteArray::number(i) +
                                    "\r\nTolm=A program of the synthetic disc\r\n"
                                    "Screenshot=shot.jpg\r\nFile=setup.exe\r\n";
            writeFile(path + QStringLiteral("/program.tolm"), text);
            writeFile(path + QStringLiteral("/setup.exe"), "MZ");
            writeFile(path + QStringLiteral("/shot.jpg"), "\xff\xd8\xff\xd9");
            if (i % 20 == 0)
                writeFile(path + QStringLiteral("/memo.tolm"), "A longer text.\r\nTwo lines.");
            ++descriptions;
        } else if (i % 3 == 0) {
            writeFile(path + QStringLiteral("/readme.txt"), "text");
        }
        if (parent.depth + 1 < kMaxDepth)
            open.push_back({path, parent.depth + 1});
    }
    return descriptions;
}

QString benchmarkDisc(int folders)
{
    const QString base = QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("VELLIX_BENCH_DISCS"), QDir::tempPath() + QStringLiteral("/vellix-bench"));
    const QString root = base + QStringLiteral("/disc-%1").arg(folders);
    const QString done = base + QStringLiteral("/disc-%1.done").arg(folders);
    if (!QFile::exists(done)) {
        QDir(root).removeRecursively();
        generateDisc(root, folders);
        writeFile(done, {});
    }
    return root;
}

} // namespace bench
