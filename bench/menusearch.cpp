// menu_search search|catalogue DISC: the menu's disc search or its catalogue as a process of its
// own, printing what it found the way its peer prints it, so both are timed as whole processes.
//   search: the path of every program.tolm found, one a line, like find -print.
//   catalogue: "Type=" and "Name=" lines of every description, like grep of those lines.
#include "menu/catalogue.h"
#include "menu/discsearch.h"
#include "platform/system/text.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>

namespace {

void printLine(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

void printValue(const char *key, const QString &value)
{
    printLine(key + platform::encodeAnsi(value).valueOr(QByteArray()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "search") != 0 && std::strcmp(argv[1], "catalogue"))) {
        std::fprintf(stderr, "usage: menu_search search|catalogue DISC\n");
        return 2;
    }
    const QString disc = QFile::decodeName(argv[2]);
    if (std::strcmp(argv[1], "search") == 0) {
        for (const QString &path : menu::FindDescriptionFiles(disc, QStringLiteral("program.tolm")))
            printLine(QFile::encodeName(path));
        return 0;
    }
    menu::Catalogue catalogue;
    catalogue.BuildCatalogue(disc);
    for (qsizetype i = 0; i < catalogue.DescriptionFiles.size(); ++i) {
        printValue("Type=", catalogue.ProgramCategories[i]);
        printValue("Name=", catalogue.ProgramNames[i]);
    }
    return 0;
}
