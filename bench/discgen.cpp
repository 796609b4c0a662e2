/*
 * Builds a reproducible synthetic disc tree on disk and caches it between benchmark runs.
 * generateDisc grows folders one at a time from a seeded mt19937, picking each parent from a list
 * of folders still below the depth limit, and writes descriptions, program stubs and one shared
 * JPEG into some folders chosen by the folder's index. benchmarkDisc wraps it with a marker file
 * holding the generator version and regenerates the tree whenever the marker is missing or
 * differs. A folder that cannot be created or a file that cannot be written throws
 * std::runtime_error.
 */
#include "discgen.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcessEnvironment>

#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

// Folders of depth up to kMaxDepth - 1 can become parents, so the deepest folders lie kMaxDepth
// levels below root.
constexpr int kMaxDepth = 8;
// Written into the marker of a generated disc; a disc of another version is generated anew.
constexpr char kDiscVersion[] = "2";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure just like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a file of the synthetic disc");
}

// A small screenshot-like picture that the menu decodes and shows without a complaint.
QByteArray screenshotJpeg()
{
    // Encoded once per disc by generateDisc and written unchanged into every description folder.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(212, 208, 200));
    QPainter painter(&image);
    painter.fillRect(0, 0, 320, 18, QColor(10, 36, 106));
    painter.fillRect(12, 30, 140, 190, Qt::white);
    painter.fillRect(168, 30, 140, 90, QColor(58, 110, 165));
    painter.fillRect(168, 130, 140, 90, QColor(0, 128, 64));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(75);
    if (!writer.write(image))
        throw std::runtime_error("cannot encode the synthetic disc's picture");
    return bytes;
}

} // namespace

int generateDisc(const QString &root, int folders, unsigned seed)
{
    // mkpath also succeeds when the folder already exists.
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
    const QByteArray screenshot = screenshotJpeg();
    int descriptions = 0;
    // Starts at 1 because root counts as the first folder; with folders of 1 or less nothing is
    // created and 0 is returned.
    for (int i = 1; i < folders; ++i) {
        // Recent folders are chosen more often, which gives deep, uneven branches.
        const std::size_t span = std::min<std::size_t>(open.size(), 2000);
        // The last up to 2000 entries of open. Example: with 5000 entries, indices 3000 to 4999
        // are drawn.
        std::uniform_int_distribution<std::size_t> pick(open.size() - span, open.size() - 1);
        // One time in four a parent is drawn from all of open, otherwise from the recent span; the
        // draws happen in a fixed order, so the same seed gives the same tree.
        const Folder parent = open[random() % 4 == 0 ? random() % open.size() : pick(random)];
        // Folders 3, 253, 503 and so on are hidden; they still enter open, so folders can be
        // created below them.
        const bool hidden = i % 250 == 3;
        const QString name =
            (hidden ? QStringLiteral(".cache%1") : QStringLiteral("Program %1")).arg(i);
        const QString path = parent.path + QLatin1Char('/') + name;
        // mkdir fails on an existing folder, so generating over an existing tree throws;
        // benchmarkDisc removes root first.
        if (!QDir().mkdir(path))
            throw std::runtime_error("cannot create a folder of the synthetic disc");
        // Every tenth folder gets a description with its files, every twentieth a memo as well;
        // otherwise every third gets a readme, so 3, 6 and 9 do but 30 takes the description
        // branch.
        if (i % 10 == 0) {
            // Lines end in CRLF; the category cycles through 37 values by i % 37.
            const QByteArray text = "[Info]\r\nType=Category " + QByteArray::number(i % 37) +
                                    "\r\nName=Program " + QByteArray::number(i) +
                                    "\r\nTolm=A program of the synthetic disc\r\n"
                                    "Screenshot=shot.jpg\r\nFile=setup.exe\r\n";
            writeFile(path + QStringLiteral("/program.tolm"), text);
            writeFile(path + QStringLiteral("/setup.exe"), "MZ");
            writeFile(path + QStringLiteral("/shot.jpg"), screenshot);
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
    // VELLIX_BENCH_DISCS chooses the base folder, with a folder below the system's temporary
    // folder as the default.
    const QString base = QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("VELLIX_BENCH_DISCS"), QDir::tempPath() + QStringLiteral("/vellix-bench"));
    const QString root = base + QStringLiteral("/disc-%1").arg(folders);
    const QString done = base + QStringLiteral("/disc-%1.done").arg(folders);
    QFile marker(done);
    // The whole marker content must equal the version string; a missing, unreadable or different
    // marker leads to regeneration.
    if (!marker.open(QIODevice::ReadOnly) || marker.readAll() != kDiscVersion) {
        marker.close();
        // The marker is written only after generateDisc returns, so a tree left by an interrupted
        // generation is removed here before starting anew.
        QDir(root).removeRecursively();
        generateDisc(root, folders);
        writeFile(done, kDiscVersion);
    }
    return root;
}

} // namespace bench
