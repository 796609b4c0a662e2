/*
 * Tests menu::Catalogue, which finds the program.tolm files under a start folder, keeps each one's
 * Type and Name, and lists categories and programs from them. For a chosen pair it reads the rest
 * of each matching description. Some tests use real files on a TestDisc. Others give the catalogue
 * a RecordingDisc whose reader functions log each search, read, existence check and size check, so
 * the order and number of accesses can be checked. BuildCatalogue reads only Type and Name, while
 * ResolveSelection reads the other values afresh for each match just before passing it on.
 */
#include "menu/catalogue.h"
#include "support/testdisc.h"

#include <QFile>

#include <gtest/gtest.h>

// Readable texts in failure messages.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace menu;
using testsupport::TestDisc;

namespace {

// Collects the SelectionValues that ResolveSelection passes to its callback, in the order it
// passes them.
std::vector<SelectionValues> resolve(const Catalogue &catalogue, const QString &category,
                                     const QString &name)
{
    std::vector<SelectionValues> records;
    catalogue.ResolveSelection(category, name,
                               [&](const SelectionValues &v) { records.push_back(v); });
    return records;
}

// A reader over made-up descriptions that writes down every access, in order.
struct RecordingDisc
{
    // What findDescriptions returns, whatever start folder it is given.
    QStringList paths;
    QMap<QString, QMap<QString, QString>> values; // path -> key -> value
    QMap<QString, qint64> files;                  // existing files and their sizes
    QStringList log;

    // The lambdas capture this, so the RecordingDisc must outlive the Catalogue that holds its
    // reader.
    CatalogueReader reader()
    {
        CatalogueReader r;
        r.findDescriptions = [this](const QString &start) {
            log.append(QStringLiteral("search ") + start);
            return paths;
        };
        r.readValue = [this](const QString &key, const QString &path) {
            log.append(QStringLiteral("read ") + key + QLatin1Char(' ') + path);
            // A path or key missing from values reads as an empty text.
            return values.value(path).value(key);
        };
        r.fileExists = [this](const QString &path) {
            log.append(QStringLiteral("exists ") + path);
            return files.contains(path);
        };
        r.fileSize = [this](const QString &path) {
            log.append(QStringLiteral("size ") + path);
            // A file that is not listed has size -1.
            return files.value(path, -1);
        };
        return r;
    }
};

} // namespace

TEST(Catalogue, EmptyDisc)
{
    TestDisc disc;
    Catalogue catalogue;
    int notices = 0;
    // The notice runs once even when no description is found, and every query on the empty
    // catalogue gives an empty result.
    catalogue.BuildCatalogue(disc.root(), [&] { ++notices; });
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(catalogue.DescriptionFiles.isEmpty());
    EXPECT_TRUE(catalogue.ProgramCategories.isEmpty());
    EXPECT_TRUE(catalogue.ProgramNames.isEmpty());
    EXPECT_TRUE(catalogue.CategoryList().isEmpty());
    EXPECT_TRUE(catalogue.ProgramsOfCategory(QString()).isEmpty());
    EXPECT_TRUE(resolve(catalogue, QString(), QString()).empty());
}

TEST(Catalogue, TheNoticeComesBetweenSearchAndReading)
{
    RecordingDisc disc;
    disc.paths = {QStringLiteral("/d/program.tolm"), QStringLiteral("/d/a/program.tolm")};
    disc.values[disc.paths[0]] = {{QStringLiteral("Type"), QStringLiteral("Games")},
                                  {QStringLiteral("Name"), QStringLiteral("Chess")}};
    Catalogue catalogue(disc.reader());
    // Only the first path has values, so the second keeps its entry with an empty Type and Name.
    // The notice comes after the search and before any read, and only Type and Name are read while
    // building.
    catalogue.BuildCatalogue(QStringLiteral("/d/"),
                             [&] { disc.log.append(QStringLiteral("notice")); });
    EXPECT_EQ(disc.log, (QStringList{QStringLiteral("search /d/"), QStringLiteral("notice"),
                                     QStringLiteral("read Type /d/program.tolm"),
                                     QStringLiteral("read Name /d/program.tolm"),
                                     QStringLiteral("read Type /d/a/program.tolm"),
                                     QStringLiteral("read Name /d/a/program.tolm")}));
    EXPECT_EQ(catalogue.ProgramCategories, (QStringList{QStringLiteral("Games"), QString()}));
    EXPECT_EQ(catalogue.ProgramNames, (QStringList{QStringLiteral("Chess"), QString()}));
}

TEST(Catalogue, CategoriesAndNames)
{
    Catalogue catalogue(CatalogueReader{});
    // The three lists are filled by hand and kept parallel: entry i of each describes one program.
    catalogue.DescriptionFiles = {QStringLiteral("/1"), QStringLiteral("/2"), QStringLiteral("/3"),
                                  QStringLiteral("/4"), QStringLiteral("/5"), QStringLiteral("/6"),
                                  QStringLiteral("/7"), QStringLiteral("/8"), QStringLiteral("/9")};
    catalogue.ProgramCategories = {QStringLiteral("Games"),
                                   QStringLiteral("Игры"),
                                   QStringLiteral("GAMES"),
                                   QString(),
                                   QStringLiteral("ИГРЫ"),
                                   QStringLiteral("Games"),
                                   QString(),
                                   QStringLiteral("Tools"),
                                   QStringLiteral("Games")};
    catalogue.ProgramNames = {QStringLiteral("Chess"),
                              QStringLiteral("Шахматы"),
                              QStringLiteral("Go"),
                              QStringLiteral("NoType"),
                              QStringLiteral("Шашки"),
                              QStringLiteral("chess"),
                              QString(),
                              QStringLiteral("Chess"),
                              QStringLiteral("Chess")};

    // First spelling kept, letter case ignored for Latin and Cyrillic, never sorted.
    EXPECT_EQ(catalogue.CategoryList(),
              (QStringList{QStringLiteral("Games"), QStringLiteral("Игры"), QString(),
                           QStringLiteral("Tools")}));
    // Exact comparison, equal names all listed.
    EXPECT_EQ(
        catalogue.ProgramsOfCategory(QStringLiteral("Games")),
        (QStringList{QStringLiteral("Chess"), QStringLiteral("chess"), QStringLiteral("Chess")}));
    // Programs come only from entries whose category is exactly the asked one, so "GAMES" gives Go
    // even though CategoryList folds that spelling into Games.
    EXPECT_EQ(catalogue.ProgramsOfCategory(QStringLiteral("GAMES")),
              QStringList{QStringLiteral("Go")});
    EXPECT_EQ(catalogue.ProgramsOfCategory(QStringLiteral("Игры")),
              QStringList{QStringLiteral("Шахматы")});
    // An empty category is a category of its own, and an empty name is listed like any other.
    EXPECT_EQ(catalogue.ProgramsOfCategory(QString()),
              (QStringList{QStringLiteral("NoType"), QString()}));
    EXPECT_TRUE(catalogue.ProgramsOfCategory(QStringLiteral("games")).isEmpty());
}

TEST(Catalogue, SelectionYieldsEveryMatchInOrder)
{
    TestDisc disc;
    disc.description(QStringLiteral("a"), QStringLiteral("Games"), QStringLiteral("Chess"),
                     QStringLiteral("first"));
    disc.description(QStringLiteral("a/b"), QStringLiteral("Games"), QStringLiteral("Chess"),
                     QStringLiteral("second"));
    disc.description(QStringLiteral("c"), QStringLiteral("Games"), QStringLiteral("chess"),
                     QStringLiteral("small"));
    disc.description(QStringLiteral("d"), QStringLiteral("Tools"), QStringLiteral("Chess"),
                     QStringLiteral("tool"));
    // CategoryList folds GAMES into Games, so this pair is never offered and its description never
    // selected.
    disc.description(QStringLiteral("e"), QStringLiteral("GAMES"), QStringLiteral("Chess"),
                     QStringLiteral("unreachable"));
    Catalogue catalogue;
    catalogue.BuildCatalogue(disc.root());
    ASSERT_EQ(catalogue.DescriptionFiles.size(), 5);

    const auto texts = [&](const QString &category, const QString &name) {
        QStringList result;
        for (const SelectionValues &v : resolve(catalogue, category, name))
            result.append(v.ShortDescription);
        return result;
    };
    // Matching is exact in both category and name, and matches come in the order the search found
    // their files.
    EXPECT_EQ(texts(QStringLiteral("Games"), QStringLiteral("Chess")),
              (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(texts(QStringLiteral("Games"), QStringLiteral("chess")),
              QStringList{QStringLiteral("small")});
    EXPECT_EQ(texts(QStringLiteral("Tools"), QStringLiteral("Chess")),
              QStringList{QStringLiteral("tool")});
    EXPECT_FALSE(catalogue.CategoryList().contains(QStringLiteral("GAMES")));
}

TEST(Catalogue, SelectionValuesFromTheDisc)
{
    TestDisc disc;
    disc.description(QStringLiteral("p"), QStringLiteral("G"), QStringLiteral("full"),
                     QStringLiteral("short"), QStringLiteral("setup\\setup.exe"),
                     QStringLiteral("shot.jpg"));
    disc.file(QStringLiteral("p/setup/setup.exe"), "MZ");
    disc.file(QStringLiteral("p/shot.jpg"), "jpeg");
    disc.file(QStringLiteral("p/memo.tolm"), "x");
    disc.description(QStringLiteral("q"), QStringLiteral("G"), QStringLiteral("empty"));
    // disc.file with no content makes an empty memo.tolm.
    disc.file(QStringLiteral("q/memo.tolm"));
    disc.description(QStringLiteral("r"), QStringLiteral("G"), QStringLiteral("absolute"),
                     QStringLiteral("s"), disc.path(QStringLiteral("p/shot.jpg")),
                     QStringLiteral("C:\\shot.jpg"));
    disc.folder(QStringLiteral("r/memo.tolm"));
    Catalogue catalogue;
    catalogue.BuildCatalogue(disc.root());

    const std::vector<SelectionValues> full =
        resolve(catalogue, QStringLiteral("G"), QStringLiteral("full"));
    ASSERT_EQ(full.size(), 1u);
    const QString folder = disc.path(QStringLiteral("p/"));
    EXPECT_EQ(full[0].DescriptionFolder, folder);
    EXPECT_EQ(full[0].PicturePath, folder + QStringLiteral("shot.jpg"));
    EXPECT_TRUE(full[0].PictureExists);
    EXPECT_EQ(full[0].MemoPath, folder + QStringLiteral("memo.tolm"));
    EXPECT_TRUE(full[0].UseMemoFile);
    // A memo.tolm with text takes the place of Tolm, so ShortDescription stays empty.
    EXPECT_TRUE(full[0].ShortDescription.isEmpty());
    EXPECT_EQ(full[0].TargetFile, folder + QStringLiteral("setup/setup.exe"));
    EXPECT_TRUE(full[0].TargetExists);

    // Empty values name the folder itself; a 0-byte memo counts as none.
    const std::vector<SelectionValues> empty =
        resolve(catalogue, QStringLiteral("G"), QStringLiteral("empty"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].PicturePath, disc.path(QStringLiteral("q/")));
    EXPECT_EQ(empty[0].TargetFile, disc.path(QStringLiteral("q/")));
    EXPECT_FALSE(empty[0].PictureExists);
    EXPECT_FALSE(empty[0].TargetExists);
    EXPECT_FALSE(empty[0].UseMemoFile);

    // A full path is still appended to the folder; a folder named memo.tolm is no memo.
    const std::vector<SelectionValues> absolute =
        resolve(catalogue, QStringLiteral("G"), QStringLiteral("absolute"));
    ASSERT_EQ(absolute.size(), 1u);
    EXPECT_FALSE(absolute[0].TargetExists);
    EXPECT_FALSE(absolute[0].PictureExists);
    EXPECT_FALSE(absolute[0].UseMemoFile);
    EXPECT_EQ(absolute[0].ShortDescription, QStringLiteral("s"));
}

TEST(Catalogue, DescriptionFolderOfTheRoot)
{
    // Each description's folder is its path up to and including the last slash, so a file at the
    // root gives "/" and a doubled slash is kept as written.
    RecordingDisc disc;
    disc.paths = {QStringLiteral("/program.tolm"), QStringLiteral("/games/chess/program.tolm"),
                  QStringLiteral("//program.tolm")};
    Catalogue catalogue(disc.reader());
    catalogue.BuildCatalogue(QStringLiteral("/"));
    QStringList folders;
    for (const SelectionValues &v : resolve(catalogue, QString(), QString()))
        folders.append(v.DescriptionFolder);
    EXPECT_EQ(folders, (QStringList{QStringLiteral("/"), QStringLiteral("/games/chess/"),
                                    QStringLiteral("//")}));
}

TEST(Catalogue, ReadsOfOneRecordComeInTheirOrder)
{
    RecordingDisc disc;
    disc.paths = {QStringLiteral("/a/program.tolm"), QStringLiteral("/b/program.tolm"),
                  QStringLiteral("/c/program.tolm")};
    for (const QString &p : disc.paths) {
        disc.values[p] = {{QStringLiteral("Type"), QStringLiteral("T")},
                          {QStringLiteral("Name"), QStringLiteral("N")},
                          {QStringLiteral("Screenshot"), QStringLiteral("s.bmp")},
                          {QStringLiteral("File"), QStringLiteral("f.exe")}};
    }
    disc.files[QStringLiteral("/a/memo.tolm")] = 0;
    disc.files[QStringLiteral("/b/memo.tolm")] = 12;
    Catalogue catalogue(disc.reader());
    catalogue.BuildCatalogue(QStringLiteral("/"));
    // The log is cleared after building so that only the accesses of the selection are checked.
    disc.log.clear();
    // Type and Name are not read again; the values stored while building pick the records.
    resolve(catalogue, QStringLiteral("T"), QStringLiteral("N"));
    EXPECT_EQ(
        disc.log,
        (QStringList{
            // memo.tolm of 0 bytes: "Tolm" is read
            QStringLiteral("read Screenshot /a/program.tolm"), QStringLiteral("exists /a/s.bmp"),
            QStringLiteral("exists /a/memo.tolm"), QStringLiteral("size /a/memo.tolm"),
            QStringLiteral("read Tolm /a/program.tolm"),
            QStringLiteral("read File /a/program.tolm"), QStringLiteral("exists /a/f.exe"),
            // memo.tolm with text: no "Tolm"
            QStringLiteral("read Screenshot /b/program.tolm"), QStringLiteral("exists /b/s.bmp"),
            QStringLiteral("exists /b/memo.tolm"), QStringLiteral("size /b/memo.tolm"),
            QStringLiteral("read File /b/program.tolm"), QStringLiteral("exists /b/f.exe"),
            // no memo.tolm: no size asked
            QStringLiteral("read Screenshot /c/program.tolm"), QStringLiteral("exists /c/s.bmp"),
            QStringLiteral("exists /c/memo.tolm"), QStringLiteral("read Tolm /c/program.tolm"),
            QStringLiteral("read File /c/program.tolm"), QStringLiteral("exists /c/f.exe")}));
}

TEST(Catalogue, EachRecordIsReadJustBeforeItIsApplied)
{
    TestDisc disc;
    disc.description(QStringLiteral("a"), QStringLiteral("G"), QStringLiteral("N"),
                     QStringLiteral("one"));
    disc.description(QStringLiteral("a/b"), QStringLiteral("G"), QStringLiteral("N"),
                     QStringLiteral("two"));
    Catalogue catalogue;
    catalogue.BuildCatalogue(disc.root());
    ASSERT_EQ(catalogue.DescriptionFiles.size(), 2);

    QStringList seen;
    catalogue.ResolveSelection(
        QStringLiteral("G"), QStringLiteral("N"), [&](const SelectionValues &v) {
            seen.append(v.ShortDescription);
            // The second file is rewritten from inside the callback, between the two records.
            if (seen.size() == 1)
                disc.description(QStringLiteral("a/b"), QStringLiteral("X"), QStringLiteral("Y"),
                                 QStringLiteral("changed"));
        });
    // "Tolm" is read afresh; "Type" and "Name" stay as they were at start-up.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("one"), QStringLiteral("changed")}));

    // An exception from the callback passes out of ResolveSelection, and no later record is
    // applied.
    int applied = 0;
    EXPECT_THROW(catalogue.ResolveSelection(QStringLiteral("G"), QStringLiteral("N"),
                                            [&](const SelectionValues &) {
                                                ++applied;
                                                throw std::runtime_error("stop");
                                            }),
                 std::runtime_error);
    EXPECT_EQ(applied, 1);
}

TEST(Catalogue, DescriptionsThatVanishKeepTheirEntries)
{
    TestDisc disc;
    disc.description(QStringLiteral("a"), QStringLiteral("G"), QStringLiteral("N"),
                     QStringLiteral("t"), QStringLiteral("f"), QStringLiteral("s"));
    disc.file(QStringLiteral("a/f"), "x");
    bool removed = false;
    Catalogue catalogue;
    // The notice runs between the search and the reads, so removing program.tolm there leaves a
    // found path with nothing to read.
    catalogue.BuildCatalogue(
        disc.root(), [&] { removed = QFile::remove(disc.path(QStringLiteral("a/program.tolm"))); });
    ASSERT_TRUE(removed);
    // The vanished file keeps its place with an empty Type and Name. Selecting the empty pair
    // still yields it, with its paths pointing at the folder and nothing found there.
    EXPECT_EQ(catalogue.ProgramCategories, QStringList{QString()});
    EXPECT_EQ(catalogue.ProgramNames, QStringList{QString()});
    const std::vector<SelectionValues> records = resolve(catalogue, QString(), QString());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].TargetFile, disc.path(QStringLiteral("a/")));
    EXPECT_FALSE(records[0].TargetExists);
    EXPECT_FALSE(records[0].PictureExists);
}
