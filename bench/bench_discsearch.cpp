// The menu's disc search and its catalogue on synthetic discs, each as a whole process beside
// the standard tool that does the same work on the same tree, interleaved (warm cache):
//   search:    menu_search search DISC  beside  find DISC -name '.*' -prune -o -name program.tolm
//              -print (both skip hidden folders and print every path found);
//   catalogue: menu_search catalogue DISC  beside  grep -rh --include=program.tolm
//              --exclude-dir='.*' -E '^(Type|Name)=' DISC (both open every description and print
//              its category and name).
#include "comparison.h"
#include "discgen.h"
#include "process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSmallDisc = 10000;
constexpr int kLargeDisc = 100000;

bench::Child ownSearch(const std::string &disc)
{
    return {{MENU_SEARCH, "search", disc}};
}

bench::Child findSearch(const std::string &disc)
{
    return {{"find", disc, "-name", ".*", "-prune", "-o", "-name", "program.tolm", "-print"}};
}

bench::Child ownCatalogue(const std::string &disc)
{
    return {{MENU_SEARCH, "catalogue", disc}};
}

bench::Child grepCatalogue(const std::string &disc)
{
    return {
        {"grep", "-rh", "--include=program.tolm", "--exclude-dir=.*", "-E", "^(Type|Name)=", disc}};
}

qsizetype linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count('\n');
}

// Both sides must print as many lines, or they did not do the same work.
void checkSameWork(bench::Child own, bench::Child peer)
{
    QTemporaryDir folder;
    own.output = QFile::encodeName(folder.filePath(QStringLiteral("own"))).toStdString();
    peer.output = QFile::encodeName(folder.filePath(QStringLiteral("peer"))).toStdString();
    bench::run(own);
    bench::run(peer);
    const qsizetype ownLines = linesOf(QString::fromStdString(own.output));
    const qsizetype peerLines = linesOf(QString::fromStdString(peer.output));
    if (ownLines != peerLines || ownLines <= 0) {
        std::fprintf(stderr, "%s printed %lld lines, %s %lld\n", own.arguments[0].c_str(),
                     static_cast<long long>(ownLines), peer.arguments[0].c_str(),
                     static_cast<long long>(peerLines));
        std::exit(1);
    }
}

void compareProcesses(const std::string &name, bench::Child own, bench::Child peer)
{
    checkSameWork(own, peer);
    bench::compare(
        name, peer.arguments[0], [own] { return bench::timed([&] { bench::run(own); }); },
        [peer] { return bench::timed([&] { bench::run(peer); }); }, 3);
}

} // namespace

int main(int argc, char **argv)
{
    // The discs' pictures are written through Qt's JPEG plugin.
    QCoreApplication app(argc, argv);
    for (const int folders : {kSmallDisc, kLargeDisc}) {
        const std::string disc = QFile::encodeName(bench::benchmarkDisc(folders)).toStdString();
        const std::string size = "/" + std::to_string(folders);
        compareProcesses("Search" + size, ownSearch(disc), findSearch(disc));
        compareProcesses("Catalogue" + size, ownCatalogue(disc), grepCatalogue(disc));
    }
    return bench::runComparisons(argc, argv);
}
