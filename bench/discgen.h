#pragma once

#include <QString>

namespace bench {

// Writes a synthetic disc of `folders` folders below root (created when missing): a tree up to
// eight levels deep, a description with its program file and picture in one folder of ten, a
// few other files, and some hidden folders with folders below them. Every picture is the same
// small valid JPEG, so the menu shows it as it would a real one. The same seed gives the same
// disc. Returns the number of descriptions written.
int generateDisc(const QString &root, int folders, unsigned seed = 2024);

// The disc for that many folders in the benchmarks' folder, generated on first use and again
// when the generator has changed since.
QString benchmarkDisc(int folders);

} // namespace bench
