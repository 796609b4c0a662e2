// make_disc FOLDER COUNT: writes a synthetic disc of COUNT folders into FOLDER.
#include "discgen.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    // Exactly two arguments after the program name are needed, and COUNT must be a number;
    // "make_disc /tmp/d 10" gives 10 folders.
    const int folders = arguments.size() == 3 ? arguments[2].toInt(&ok) : 0;
    if (!ok || folders < 1) {
        std::fprintf(stderr, "usage: make_disc FOLDER COUNT\n");
        // Status 2 marks a usage error, 1 a failed generation.
        return 2;
    }
    try {
        const int descriptions = bench::generateDisc(arguments[1], folders);
        std::printf("%d folders, %d descriptions\n", folders, descriptions);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
