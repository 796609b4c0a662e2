#include "editorfixture.h"
#include "support/plainqt.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>

namespace editortest {

namespace {

constexpr int kFiles = 20000;
constexpr int kRuns = 5;

double bestMs(std::vector<double> times)
{
    return *std::min_element(times.begin(), times.end());
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

double plainLoad(const QString &folder)
{
    QComboBox files;
    QComboBox pictures;
    files.setEditable(true);
    pictures.setEditable(true);
    return elapsedMs([&] { testsupport::plainFolderLoad(folder, files, pictures); });
}

} // namespace

// The folder load lists the folder once, for both lists and the watch, and looks up no entry
// one by one: it takes about as long as listing the folder plainly and filling two combos.
TEST_F(EditorTest, AFolderOfManyFilesLoadsInAboutTheTimeOfOnePlainListing)
{
    disc.description(QStringLiteral("big"), QStringLiteral("T"), QStringLiteral("N"));
    for (int i = 0; i < kFiles; ++i)
        disc.file(QStringLiteral("big/file%1%2")
                      .arg(i)
                      .arg(QLatin1String(i % 10 == 0 ? ".bmp" : ".exe")));
    disc.folder(QStringLiteral("small"));
    start();
    QTreeWidgetItem *big = item(QStringLiteral("big"));
    QTreeWidgetItem *small = item(QStringLiteral("small"));

    std::vector<double> project;
    std::vector<double> peer;
    for (int run = 0; run < kRuns; ++run) {
        tree()->selectItem(small);
        project.push_back(elapsedMs([&] { tree()->selectItem(big); }));
        peer.push_back(plainLoad(disc.path(QStringLiteral("big"))));
    }
    EXPECT_EQ(combo("cbFile")->count(), kFiles);
    EXPECT_EQ(combo("cbScreenshot")->count(), kFiles / 10);
    EXPECT_LE(bestMs(project), 3 * bestMs(peer))
        << "load " << bestMs(project) << " ms, plain " << bestMs(peer) << " ms";
}

} // namespace editortest
