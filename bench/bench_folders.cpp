// The editor on large folders, each beside its plain peer, interleaved:
//   ExpandFolder     expanding a folder of N sub-folders in the folder tree, beside a plain
//                    QTreeWidget whose item is filled from QDir when it is expanded;
//   ExpandBesideLs   the same expansion beside `ls` on the folder, as a whole process: the
//                    window is to stop no longer than it takes to list the folder;
//   SelectFolder     selecting that folder in the editor (the watch and the folder load),
//                    beside `ls` on it;
//   LoadFolder       selecting a folder of N files that holds a description, beside one QDir
//                    listing of it with its files and its pictures put into two combos;
//   MoveSelection    moving the selection between two small folders on a desktop of N folders,
//                    beside the folder load of the one moved to alone: the move may cost 10 ms
//                    more than the load, however many folders the desktop holds.
// Each time runs until the window has handled what the step posted and painted again.
//
// N is $VELLIX_BENCH_FOLDER_COUNT (default 100,000). The fixtures are written into
// $VELLIX_BENCH_FOLDERS on first use and kept there, or, without it, into a temporary folder
// that is removed at the end.
#include "comparison.h"
#include "editor/mainwindow.h"
#include "platform/widgets/desktop.h"
#include "platform/widgets/foldertree.h"
#include "process.h"
#include "support/plainqt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
}

void makeFile(const QString &path, const QByteArray &bytes = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QString numbered(const char *prefix, int i, const char *suffix = "")
{
    return QStringLiteral("%1%2%3")
        .arg(QLatin1String(prefix))
        .arg(i, 6, 10, QLatin1Char('0'))
        .arg(QLatin1String(suffix));
}

struct Fixtures
{
    Fixtures()
    {
        const QByteArray configured = qgetenv("VELLIX_BENCH_FOLDERS");
        if (configured.isEmpty()) {
            temporary = std::make_unique<QTemporaryDir>();
            root = temporary->path();
        } else {
            root = QFile::decodeName(configured);
        }
        if (const int wanted = qEnvironmentVariableIntValue("VELLIX_BENCH_FOLDER_COUNT");
            wanted > 0)
            count = wanted;
    }

    // A fixture folder that make() writes once; a run cut short leaves no mark, so the next run
    // writes it again.
    QString fixture(const QString &name, const std::function<void(const QString &)> &make) const
    {
        const QString folder = root + QStringLiteral("/%1%2").arg(name).arg(count);
        const QString complete = folder + QStringLiteral("/.complete");
        if (!QFile::exists(complete)) {
            std::printf("writing %s\n", qPrintable(folder));
            std::fflush(stdout);
            make(folder);
            makeFile(complete);
        }
        return folder;
    }

    // A desktop with "big" holding count sub-folders (every thousandth with one of its own) and
    // two small folders beside it.
    QString subFolderDesktop() const
    {
        return fixture(QStringLiteral("sub"), [this](const QString &desktop) {
            makeFolder(desktop + QStringLiteral("/small1/inner"));
            makeFolder(desktop + QStringLiteral("/small2"));
            for (int i = 0; i < count; ++i) {
                const QString folder = desktop + QStringLiteral("/big/") + numbered("folder", i);
                makeFolder(i % 1000 == 0 ? folder + QStringLiteral("/child") : folder);
            }
        });
    }

    // A desktop with "big" holding a description and count files, every tenth a picture.
    QString fileDesktop() const
    {
        return fixture(QStringLiteral("files"), [this](const QString &desktop) {
            makeFolder(desktop + QStringLiteral("/big"));
            makeFolder(desktop + QStringLiteral("/small"));
            makeFile(desktop + QStringLiteral("/big/program.tolm"),
                     "[Info]\r\nType=T\r\nName=N\r\nTolm=S\r\nFile=file000001.exe\r\n");
            for (int i = 0; i < count; ++i)
                makeFile(desktop + QStringLiteral("/big/") +
                         numbered("file", i, i % 10 == 0 ? ".bmp" : ".exe"));
        });
    }

    // A desktop of count folders.
    QString crowdedDesktop() const
    {
        return fixture(QStringLiteral("desk"), [this](const QString &desktop) {
            for (int i = 0; i < count; ++i)
                makeFolder(desktop + QLatin1Char('/') + numbered("folder", i));
        });
    }

    std::unique_ptr<QTemporaryDir> temporary;
    QString root;
    int count = 100000;
};

// What the step posted is handled and the window painted before the clock stops.
void settle(QWidget &window)
{
    QCoreApplication::sendPostedEvents();
    window.repaint();
    QCoreApplication::processEvents();
}

QTreeWidgetItem *childNamed(QTreeWidgetItem *item, const QString &text)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    std::fprintf(stderr, "no item %s\n", qPrintable(text));
    std::exit(1);
}

bench::Child ls(const QString &folder)
{
    return bench::Child{{"ls", QFile::encodeName(folder).toStdString()}};
}

// The plain peer of the tree: one item whose sub-folders are read with QDir when it is
// expanded, each shown with an expand arrow, as a file manager does.
double plainTreeExpand(const QString &folder)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    tree.resize(291, 211);
    const QIcon icon = QFileIconProvider().icon(QAbstractFileIconProvider::Folder);
    auto *item = new QTreeWidgetItem(&tree, {QDir(folder).dirName()});
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    QObject::connect(&tree, &QTreeWidget::itemExpanded, [&](QTreeWidgetItem *expanded) {
        if (expanded->childCount() > 0)
            return;
        QList<QTreeWidgetItem *> children;
        for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            auto *child = new QTreeWidgetItem({name});
            child->setIcon(0, icon);
            child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            children.append(child);
        }
        expanded->addChildren(children);
    });
    tree.show();
    settle(tree);
    return bench::timed([&] {
        item->setExpanded(true);
        settle(tree);
    });
}

double treeExpand(const QString &desktop)
{
    platform::FolderTree tree;
    tree.resize(291, 211);
    platform::FolderRoots roots;
    roots.desktop = desktop;
    tree.createRoot(roots);
    tree.show();
    settle(tree);
    QTreeWidgetItem *big = childNamed(tree.topLevelItem(0), QStringLiteral("big"));
    return bench::timed([&] {
        big->setExpanded(true);
        settle(tree);
    });
}

double plainLoad(const QString &folder)
{
    QComboBox files;
    QComboBox pictures;
    files.setEditable(true);
    pictures.setEditable(true);
    files.show();
    pictures.show();
    settle(files);
    return bench::timed([&] {
        testsupport::plainFolderLoad(folder, files, pictures);
        settle(files);
        settle(pictures);
    });
}

// The editor on one desktop, kept for all runs of a measure.
class Editor
{
public:
    explicit Editor(const QString &desktop)
    {
        platform::FolderRoots roots;
        roots.desktop = desktop;
        m_window = std::make_unique<editor::TfmMain>(m_shell, roots);
        m_window->show();
        settle(*m_window);
        m_tree = m_window->findChild<platform::FolderTree *>(QStringLiteral("stvPath"));
    }

    // Selects the folder first, untimed, then moves the selection to the second.
    double move(const QString &from, const QString &to)
    {
        m_tree->selectItem(childNamed(m_tree->topLevelItem(0), from));
        settle(*m_window);
        QTreeWidgetItem *item = childNamed(m_tree->topLevelItem(0), to);
        return bench::timed([&] {
            m_tree->selectItem(item);
            settle(*m_window);
        });
    }

    // The folder load of the selected folder alone.
    double load()
    {
        return bench::timed([&] {
            m_window->stvPathClick();
            settle(*m_window);
        });
    }

private:
    platform::QtDesktop m_shell;
    std::unique_ptr<editor::TfmMain> m_window;
    platform::FolderTree *m_tree = nullptr;
};

// Made on first use, so that a filter that leaves a measure out spares its fixture.
template <typename T> class Lazy
{
public:
    explicit Lazy(std::function<std::unique_ptr<T>()> make) : m_make(std::move(make)) {}
    T &operator*()
    {
        if (!m_value)
            m_value = m_make();
        return *m_value;
    }

private:
    std::function<std::unique_ptr<T>()> m_make;
    std::unique_ptr<T> m_value;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setApplicationTitle(QStringLiteral("Parvenel New"));
    const Fixtures fixtures;
    std::printf("%d entries in each large folder\n", fixtures.count);

    // The registered measures outlive main; what they use lives here, so that the windows go
    // before the application object.
    Lazy<QString> subFolders(
        [&] { return std::make_unique<QString>(fixtures.subFolderDesktop()); });
    Lazy<QString> files([&] { return std::make_unique<QString>(fixtures.fileDesktop()); });
    Lazy<QString> crowded([&] { return std::make_unique<QString>(fixtures.crowdedDesktop()); });
    Lazy<Editor> subFolderEditor([&] { return std::make_unique<Editor>(*subFolders); });
    Lazy<Editor> fileEditor([&] { return std::make_unique<Editor>(*files); });
    Lazy<Editor> crowdedEditor([&] { return std::make_unique<Editor>(*crowded); });
    const auto big = [](const QString &desktop) { return desktop + QStringLiteral("/big"); };
    const auto lsBig = [&] { return bench::timed([&] { bench::run(ls(big(*subFolders))); }); };

    bench::compare(
        "ExpandFolder", "QTreeWidget", [&] { return treeExpand(*subFolders); },
        [&] { return plainTreeExpand(big(*subFolders)); });
    bench::compare(
        "ExpandBesideLs", "ls", [&] { return treeExpand(*subFolders); }, lsBig);
    bench::compare(
        "SelectFolder", "ls",
        [&] { return (*subFolderEditor).move(QStringLiteral("small2"), QStringLiteral("big")); },
        lsBig);
    bench::compare(
        "LoadFolder", "QDir+combos",
        [&] { return (*fileEditor).move(QStringLiteral("small"), QStringLiteral("big")); },
        [&] { return plainLoad(big(*files)); });
    bench::compare(
        "MoveSelection", "load alone",
        [&] { return (*crowdedEditor).move(numbered("folder", 1), numbered("folder", 2)); },
        [&] { return (*crowdedEditor).load(); });

    return bench::runComparisons(argc, argv);
}
