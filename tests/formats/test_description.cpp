/*
 * Tests the reading and saving of a program folder's description files, program.tolm and
 * memo.tolm, and the reading of the disc title from autorun.ini. Most tests build real files on a
 * TestDisc, call the formats functions, and check both the values returned and the exact bytes and
 * names left on disk. The save tests pin down the order of work. A character that cannot be
 * encoded stops the save before either file is touched, and program.tolm is written before
 * memo.tolm. A failure in one file leaves the other whole. Tests that need a small mounted file
 * system skip themselves when it cannot be mounted.
 */
#include "formats/description.h"
#include "platform/system/error.h"
#include "support/smallspace.h"
#include "support/testdisc.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace formats;
using testsupport::FileSizeLimit;
using testsupport::TestDisc;

namespace {

// Lists every entry of the folder, hidden and system ones included, sorted by name and without .
// and .., so comparing with an exact list shows that a save left no extra file behind.
QStringList namesIn(const TestDisc &disc, const QString &folder = {})
{
    return QDir(disc.path(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The message of the error that saving throws, or an empty text when it succeeds.
QString saveError(const QString &folder, const ProgramDescription &description, const QString &memo)
{
    // Only platform::Error is caught; any other exception escapes and fails the test.
    try {
        saveDescriptionFiles(folder, description, memo);
    } catch (const platform::Error &error) {
        return error.message();
    }
    return {};
}

// A description whose other fields keep their default values, for tests that care only whether
// Type got through.
ProgramDescription withType(const QString &type)
{
    ProgramDescription description;
    description.Type = type;
    return description;
}

} // namespace

// Each case sets up autorun.ini or leaves it out, then checks ReadDiscTitle's result and the text
// TitleShown makes of it. The built-in title appears only when the file is missing, while a file
// that exists but yields no name shows an empty title.
TEST(DiscTitle, TitleRule)
{
    struct Case
    {
        const char *what;
        std::optional<QByteArray> ini; // nothing: no autorun.ini
        // The value ReadDiscTitle is expected to return, which says whether autorun.ini counts as
        // present.
        bool exists;
        // The text TitleShown is expected to give for that result and the title read.
        QString shown;
    };
    // The last case shows the section and key matched in any letter case, the spaces around the
    // value trimmed, and the bytes decoded into Cyrillic text.
    const Case cases[] = {
        {"no autorun.ini", std::nullopt, false, kBuiltInTitle},
        {"empty autorun.ini", QByteArray(), true, QString()},
        {"no section autorun", QByteArray("[other]\r\nname=x\r\n"), true, QString()},
        {"no key name", QByteArray("[autorun]\r\ntitle=x\r\n"), true, QString()},
        {"empty name", QByteArray("[autorun]\r\nname=\r\n"), true, QString()},
        {"the name", QByteArray("[AUTORUN]\r\nName = \xc8\xe3\xf0\xfb 2024 \r\n"), true,
         QStringLiteral("Игры 2024")},
    };
    for (const Case &c : cases) {
        TestDisc disc;
        if (c.ini)
            disc.file(QStringLiteral("autorun.ini"), *c.ini);
        // The title starts out non-empty so that the missing-file check below shows ReadDiscTitle
        // clears it rather than leaving the old value.
        QString title = QStringLiteral("stale");
        const bool exists = ReadDiscTitle(title, disc.root());
        EXPECT_EQ(exists, c.exists) << c.what;
        EXPECT_EQ(TitleShown(exists, title), c.shown) << c.what;
        if (!c.ini) {
            EXPECT_TRUE(title.isEmpty()) << c.what;
        }
    }
}

TEST(DiscTitle, OnlyAFileInTheProgramFolderCounts)
{
    // The program folder holds a directory named autorun.ini, and the working directory holds a
    // real one; neither may count, so only a regular file inside the given folder is used, never a
    // path relative to the current directory.
    TestDisc disc;
    disc.folder(QStringLiteral("menu/autorun.ini"));
    disc.file(QStringLiteral("current/autorun.ini"), "[autorun]\r\nname=Elsewhere\r\n");
    // The previous working directory is put back straight after the call, before any check runs,
    // so later tests do not run inside the disc folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(disc.path(QStringLiteral("current")));
    QString title;
    const bool exists = ReadDiscTitle(title, disc.path(QStringLiteral("menu")));
    QDir::setCurrent(previous);
    EXPECT_FALSE(exists);
    EXPECT_EQ(TitleShown(exists, title), kBuiltInTitle);

    // A file whose date lies before 1980 counts as missing, though its value is read.
    disc.file(QStringLiteral("old/autorun.ini"), "[autorun]\r\nname=Old\r\n");
    disc.setModified(QStringLiteral("old/autorun.ini"), QDateTime(QDate(1979, 6, 1), QTime()));
    // This folder is passed with a trailing slash, while the first call passed none, so both
    // spellings are exercised.
    EXPECT_FALSE(ReadDiscTitle(title, disc.path(QStringLiteral("old/"))));
    EXPECT_EQ(title, QStringLiteral("Old"));
}

// memoTextFromBytes turns each lone CR, lone LF and CRLF into one CRLF, so LF followed by CR
// counts as two line ends. It decodes the bytes to text, and a NUL byte ends the text.
TEST(Memo, EveryLineEndBecomesCrLf)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"a\r\nb", QStringLiteral("a\r\nb")},
        {"a\nb\n", QStringLiteral("a\r\nb\r\n")},
        {"a\rb", QStringLiteral("a\r\nb")},
        {"a\n\rb", QStringLiteral("a\r\n\r\nb")},
        {"\r\r\n\n", QStringLiteral("\r\n\r\n\r\n")},
        {"", QString()},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", QStringLiteral("Привет")},
        {QByteArray("ab\ncd\0ef\n", 9), QStringLiteral("ab\r\ncd")},
    };
    // Failures print the input as hex, since the raw bytes may hold control or non-ASCII
    // characters.
    for (const Case &c : cases)
        EXPECT_EQ(memoTextFromBytes(c.bytes), c.text) << c.bytes.toHex().constData();
}

TEST(Memo, ReadingAFileThatCannotBeOpenedThrows)
{
    // A readable file comes back with its line ends made CRLF. A missing file and a directory both
    // throw, and the missing file's message gives its full path and the system's reason.
    TestDisc disc;
    EXPECT_EQ(readMemoFile(disc.file(QStringLiteral("memo.tolm"), "one\ntwo")),
              QStringLiteral("one\r\ntwo"));
    const QString missing = disc.path(QStringLiteral("none/memo.tolm"));
    try {
        readMemoFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Cannot open file \"%1\". No such file or "
                                                  "directory")
                                       .arg(missing));
    }
    // disc.folder makes a directory and returns its path, so this passes a directory, which cannot
    // be opened as a memo.
    EXPECT_THROW(readMemoFile(disc.folder(QStringLiteral("dir/memo.tolm"))), platform::Error);
}

TEST(ProgramDescriptionFile, ReadsTheFiveValues)
{
    TestDisc disc;
    // The file mixes a comment line, keys in other letter case, padded and quoted values, a
    // repeated File key and a later section with its own Type. The reader matches keys in any
    // case, trims and unquotes values, keeps the first File and looks only in the Info section.
    const QString path = disc.file(
        QStringLiteral("program.tolm"),
        "; made by hand\r\n[info]\r\nTYPE=Games\r\nname=  Chess  \r\nTolm=\"A game\"\r\n"
        "Screenshot=shot.jpg\r\nFile=setup\\setup.exe\r\nFile=second\r\n[Other]\r\nType=x\r\n");
    const ProgramDescription d = readProgramDescription(path);
    EXPECT_EQ(d.Type, QStringLiteral("Games"));
    EXPECT_EQ(d.Name, QStringLiteral("Chess"));
    EXPECT_EQ(d.Tolm, QStringLiteral("A game"));
    EXPECT_EQ(d.Screenshot, QStringLiteral("shot.jpg"));
    EXPECT_EQ(d.File, QStringLiteral("setup\\setup.exe"));
    // ReadIniString also matches the section in any letter case, as "Info" against "[info]" shows.
    EXPECT_EQ(ReadIniString(QStringLiteral("Info"), QStringLiteral("Name"), {}, path),
              QStringLiteral("Chess"));

    // A description file that does not exist gives five empty values instead of an error, unlike
    // readMemoFile.
    const ProgramDescription none = readProgramDescription(disc.path(QStringLiteral("x.tolm")));
    EXPECT_TRUE(none.Type.isEmpty() && none.Name.isEmpty() && none.Tolm.isEmpty() &&
                none.File.isEmpty() && none.Screenshot.isEmpty());
}

TEST(ProgramDescriptionFile, ValuePathsReadBackslashesAsSlashes)
{
    // DescriptionValuePath appends the value to the folder as it stands, turning backslashes into
    // slashes. An empty value gives the folder itself, and a drive path is not treated as
    // absolute.
    EXPECT_EQ(DescriptionValuePath(QStringLiteral("/disc/a/"), QStringLiteral("setup\\run.exe")),
              QStringLiteral("/disc/a/setup/run.exe"));
    EXPECT_EQ(DescriptionValuePath(QStringLiteral("/disc/a/"), QString()),
              QStringLiteral("/disc/a/"));
    EXPECT_EQ(DescriptionValuePath(QStringLiteral("/disc/"), QStringLiteral("C:\\x.exe")),
              QStringLiteral("/disc/C:/x.exe"));
}

TEST(SaveDescription, NewFolderGetsBothFiles)
{
    TestDisc disc;
    // The fields are given in the order Type, Name, Tolm, File, Screenshot, while the file lists
    // Screenshot before File.
    const ProgramDescription d{QStringLiteral("Игры"), QStringLiteral(" Chess "),
                               QStringLiteral("Short"), QStringLiteral("setup.exe"),
                               QStringLiteral("shot.jpg")};
    saveDescriptionFiles(disc.root(), d, QStringLiteral("Line one\r\nline two\r\n"));
    // The name keeps its spaces on disk, though reading trims them, as the read-back below shows;
    // each line ends in CRLF.
    EXPECT_EQ(disc.read(QStringLiteral("program.tolm")),
              QByteArray("[Info]\r\nType=\xc8\xe3\xf0\xfb\r\nName= Chess \r\nTolm=Short\r\n"
                         "Screenshot=shot.jpg\r\nFile=setup.exe\r\n"));
    EXPECT_EQ(disc.read(QStringLiteral("memo.tolm")), QByteArray("Line one\r\nline two\r\n"));
    // Only the two description files exist afterwards; nothing else is left in the folder.
    EXPECT_EQ(namesIn(disc),
              (QStringList{QStringLiteral("memo.tolm"), QStringLiteral("program.tolm")}));

    const ProgramDescription back =
        readProgramDescription(disc.path(QStringLiteral("program.tolm")));
    EXPECT_EQ(back.Type, d.Type);
    EXPECT_EQ(back.Name, QStringLiteral("Chess"));
    EXPECT_EQ(readMemoFile(disc.path(QStringLiteral("memo.tolm"))),
              QStringLiteral("Line one\r\nline two\r\n"));
}

TEST(SaveDescription, EmptyFieldsAndMemo)
{
    TestDisc disc;
    // An empty description still writes all five keys with empty values, and an empty memo still
    // creates memo.tolm with no bytes.
    saveDescriptionFiles(disc.root(), {}, QString());
    EXPECT_EQ(disc.read(QStringLiteral("program.tolm")),
              QByteArray("[Info]\r\nType=\r\nName=\r\nTolm=\r\nScreenshot=\r\nFile=\r\n"));
    EXPECT_TRUE(disc.exists(QStringLiteral("memo.tolm")));
    EXPECT_TRUE(disc.read(QStringLiteral("memo.tolm")).isEmpty());
    const ProgramDescription back =
        readProgramDescription(disc.path(QStringLiteral("program.tolm")));
    EXPECT_TRUE(back.Type.isEmpty() && back.Name.isEmpty() && back.Tolm.isEmpty() &&
                back.File.isEmpty() && back.Screenshot.isEmpty());
}

TEST(SaveDescription, ExistingFileKeepsEverythingElse)
{
    TestDisc disc;
    // Saving replaces only the value after the equals sign of each key it finds, in any letter
    // case, keeping the key's spelling and the text before the sign. Keys it lacks are added after
    // the section's last key and before the comment that closes it. Other sections, the leading
    // comment and the missing final line end stay as they were.
    disc.file(QStringLiteral("program.tolm"),
              "; by hand\r\n[Extra]\r\na=1\r\n\r\n[INFO]\r\n  name = Old\r\nAuthor=me\r\n"
              "type=Old\r\n; end of info\r\n[Extra2]\r\nb=2");
    disc.file(QStringLiteral("memo.tolm"), "old memo");
    saveDescriptionFiles(disc.root(),
                         {QStringLiteral("T"), QStringLiteral("N"), QStringLiteral("S"),
                          QStringLiteral("F"), QStringLiteral("P")},
                         QStringLiteral("new"));
    EXPECT_EQ(disc.read(QStringLiteral("program.tolm")),
              QByteArray("; by hand\r\n[Extra]\r\na=1\r\n\r\n[INFO]\r\n  name =N\r\nAuthor=me\r\n"
                         "type=T\r\nTolm=S\r\nScreenshot=P\r\nFile=F\r\n; end of info\r\n"
                         "[Extra2]\r\nb=2"));
    // The memo is replaced as a whole, not merged.
    EXPECT_EQ(disc.read(QStringLiteral("memo.tolm")), QByteArray("new"));
}

TEST(SaveDescription, ValuesTheReadersTrimOrUnquote)
{
    TestDisc disc;
    // ReadIniString gives only the first 2047 characters of a longer value, as the last check
    // shows with this 3000-character Tolm.
    const QString value3000(3000, QLatin1Char('x'));
    saveDescriptionFiles(
        disc.root(),
        {QStringLiteral("  Games  "), QStringLiteral("\"Chess\""), value3000, QString(), QString()},
        {});
    const QString path = disc.path(QStringLiteral("program.tolm"));
    // The padding is saved as given; only the reader trims it.
    EXPECT_TRUE(disc.read(QStringLiteral("program.tolm")).contains("Type=  Games  \r\n"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Info"), QStringLiteral("Type"), {}, path),
              QStringLiteral("Games"));
    // Quotes around a saved value are taken off by the reader, so a quoted name reads back without
    // its quotes.
    EXPECT_EQ(ReadIniString(QStringLiteral("INFO"), QStringLiteral("name"), {}, path),
              QStringLiteral("Chess"));
    EXPECT_EQ(ReadIniString(QStringLiteral("info"), QStringLiteral("TOLM"), {}, path),
              value3000.left(2047));
}

TEST(SaveDescription, TextOutsideTheCodePageIsRefusedBeforeAnyWrite)
{
    TestDisc disc;
    disc.file(QStringLiteral("program.tolm"), "[Info]\r\nType=Old\r\n");
    ProgramDescription d;
    d.Type = QStringLiteral("New");
    // The error names the first character that cannot be encoded, with its code point, whether it
    // is in a field or the memo. Characters that can be encoded, such as the euro and trade mark
    // signs below, are passed over.
    EXPECT_EQ(saveError(disc.root(), d, QStringLiteral("memo 日本")),
              QStringLiteral("The character \"日\" (U+65E5) cannot be saved: description files "
                             "hold only Windows-1251 text"));
    d.File = QStringLiteral("€ok™ but ✓");
    EXPECT_TRUE(saveError(disc.root(), d, {}).contains(QStringLiteral("\"✓\" (U+2713)")));
    d.File.clear();
    // A character outside the basic plane is named whole, with its five-digit code point, not as
    // two halves.
    d.Name = QStringLiteral("Smile 😀");
    EXPECT_TRUE(saveError(disc.root(), d, {}).contains(QStringLiteral("\"😀\" (U+1F600)")));
    // After three refused saves program.tolm is unchanged and memo.tolm was never made, so the
    // check comes before either file is opened for writing.
    EXPECT_EQ(disc.read(QStringLiteral("program.tolm")), QByteArray("[Info]\r\nType=Old\r\n"));
    EXPECT_FALSE(disc.exists(QStringLiteral("memo.tolm")));
}

TEST(SaveDescription, ReadOnlyFilesAreNotSavedOver)
{
    TestDisc disc;
    disc.file(QStringLiteral("a/program.tolm"), "[Info]\r\nType=Old\r\n");
    disc.file(QStringLiteral("a/memo.tolm"), "old");
    disc.setReadOnly(QStringLiteral("a/program.tolm"));
    const QString folderA = disc.path(QStringLiteral("a/"));
    // When program.tolm cannot be written, the save stops with its message and memo.tolm keeps its
    // old text.
    EXPECT_EQ(saveError(folderA, withType(QStringLiteral("New")), QStringLiteral("new")),
              QStringLiteral("Unable to write to %1program.tolm").arg(folderA));
    EXPECT_EQ(disc.read(QStringLiteral("a/program.tolm")), QByteArray("[Info]\r\nType=Old\r\n"));
    EXPECT_EQ(disc.read(QStringLiteral("a/memo.tolm")), QByteArray("old"));

    // program.tolm is written first, so it holds the new values when memo.tolm is refused.
    disc.file(QStringLiteral("b/memo.tolm"), "old");
    disc.setReadOnly(QStringLiteral("b/memo.tolm"));
    const QString folderB = disc.path(QStringLiteral("b/"));
    EXPECT_EQ(saveError(folderB, withType(QStringLiteral("New")), QStringLiteral("new")),
              QStringLiteral("Cannot create file \"%1memo.tolm\". Permission denied").arg(folderB));
    EXPECT_EQ(readProgramDescription(folderB + QStringLiteral("program.tolm")).Type,
              QStringLiteral("New"));
    EXPECT_EQ(disc.read(QStringLiteral("b/memo.tolm")), QByteArray("old"));
    // No temporary file is left beside the two files.
    EXPECT_EQ(namesIn(disc, QStringLiteral("b")),
              (QStringList{QStringLiteral("memo.tolm"), QStringLiteral("program.tolm")}));
}

// A file that is created but cannot be written in full gives its own message, and the earlier
// file is kept whole; program.tolm is written first, so it holds the new values when memo.tolm
// is refused. A write past the file-size limit is refused as on a full disk.
TEST(SaveDescription, AFileCutShortGivesItsMessageAndKeepsTheEarlierOne)
{
    struct Case
    {
        const char *what;
        qsizetype tolmSize;
        qsizetype memoSize;
        const char *message; // %1: the folder
        const char *typeAfter;
    };
    // Under the 4096-byte limit, a 100000-character memo overflows only memo.tolm. A
    // 100000-character Tolm overflows program.tolm before memo.tolm is reached, so Type stays
    // "Old".
    const Case cases[] = {
        {"memo.tolm", 0, 100000, "Stream write error", "New"},
        {"program.tolm", 100000, 1, "Unable to write to %1program.tolm", "Old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDisc disc;
        // disc.description writes program.tolm in p with Type "Old" and Name "Name".
        disc.description(QStringLiteral("p"), QStringLiteral("Old"), QStringLiteral("Name"));
        disc.file(QStringLiteral("p/memo.tolm"), "old");
        const QString folder = disc.path(QStringLiteral("p/"));
        ProgramDescription description = withType(QStringLiteral("New"));
        description.Tolm = QString(c.tolmSize, u't');
        QString message;
        {
            const FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.set());
            message = saveError(folder, description, QString(c.memoSize, u'x'));
        }
        // Only the program.tolm message names the folder, so arg is applied just when the marker
        // is present.
        QString expected = QString::fromLatin1(c.message);
        if (expected.contains(u"%1"))
            expected = expected.arg(folder);
        EXPECT_EQ(message, expected);
        EXPECT_EQ(readProgramDescription(folder + QStringLiteral("program.tolm")).Type,
                  QLatin1String(c.typeAfter));
        // In both cases memo.tolm keeps its old content and no extra file appears.
        EXPECT_EQ(disc.read(QStringLiteral("p/memo.tolm")), QByteArray("old"));
        EXPECT_EQ(namesIn(disc, QStringLiteral("p")),
                  (QStringList{QStringLiteral("memo.tolm"), QStringLiteral("program.tolm")}));
    }
}

// The same on a real full disk: a small file system of its own, mounted where only this test
// sees it.
TEST(SaveDescription, AFullDiskGivesEachFileItsMessage)
{
    TestDisc disc;
    const QString folder = disc.folder(QStringLiteral("small")) + QLatin1Char('/');
    // A 64 KiB file system mounted on the folder; when it cannot be mounted, the test is skipped
    // rather than failed.
    const testsupport::SmallFileSystem small(folder, 64 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << small.reason().toStdString();

    // program.tolm fits but the 200000-character memo does not, and since memo.tolm did not exist
    // before, the refused write leaves no memo.tolm at all.
    EXPECT_EQ(saveError(folder, withType(QStringLiteral("New")), QString(200000, u'x')),
              QStringLiteral("Stream write error"));
    EXPECT_EQ(readProgramDescription(folder + QStringLiteral("program.tolm")).Type,
              QStringLiteral("New"));
    EXPECT_EQ(namesIn(disc, QStringLiteral("small")), QStringList{QStringLiteral("program.tolm")});

    // With the disk filled to its last byte even program.tolm has no room.
    ASSERT_TRUE(small.fillLeaving(QStringLiteral("filler"), 0));
    // The new Type never reaches the disk: program.tolm still holds the earlier save.
    EXPECT_EQ(saveError(folder, withType(QStringLiteral("Newer")), QStringLiteral("m")),
              QStringLiteral("Unable to write to %1program.tolm").arg(folder));
    EXPECT_EQ(readProgramDescription(folder + QStringLiteral("program.tolm")).Type,
              QStringLiteral("New"));
}

// Files with a second name are rewritten in place so that both names show the save. A disk with
// room for the new file beside the old one, but not for the old one grown to the new size, must
// refuse before the old content is touched, with each file's own message.
TEST(SaveDescription, HardLinkedFilesOnAFullDiskKeepTheirContent)
{
    TestDisc disc;
    const QString folder = disc.folder(QStringLiteral("small")) + QLatin1Char('/');
    const testsupport::SmallFileSystem small(folder, 64 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << small.reason().toStdString();
    const QByteArray oldDescription =
        "[Info]\r\nType=Games\r\nName=Chess\r\nTolm=Strategy for two sides\r\n";
    const QByteArray oldMemo(850, 'm');
    disc.file(QStringLiteral("small/program.tolm"), oldDescription);
    disc.file(QStringLiteral("small/memo.tolm"), oldMemo);
    // link gives each file a second name ending in .link and returns 0 on success.
    for (const char *name : {"program", "memo"}) {
        const QByteArray path = QFile::encodeName(folder) + name + ".tolm";
        ASSERT_EQ(link(path.constData(), (path + ".link").constData()), 0);
    }
    // Fills the disk so that 24 KiB stay free.
    ASSERT_TRUE(small.fillLeaving(QStringLiteral("filler"), 24 * 1024));
    // After each save the folder must hold exactly these names, with no temporary or renamed copy.
    const QStringList names = {QStringLiteral("filler"), QStringLiteral("memo.tolm"),
                               QStringLiteral("memo.tolm.link"), QStringLiteral("program.tolm"),
                               QStringLiteral("program.tolm.link")};

    // 18,000 bytes fit beside the old file, not in its place as well.
    ProgramDescription large = withType(QStringLiteral("Games"));
    large.Tolm = QString(18000, u't');
    // program.tolm is refused before it is changed and memo.tolm is not written.
    EXPECT_EQ(saveError(folder, large, QStringLiteral("new memo")),
              QStringLiteral("Unable to write to %1program.tolm").arg(folder));
    for (const char *name : {"program.tolm", "program.tolm.link"}) {
        const QByteArray content = disc.read(QStringLiteral("small/") + QLatin1String(name));
        EXPECT_EQ(content.size(), oldDescription.size()) << name;
        EXPECT_TRUE(content == oldDescription) << name;
    }
    EXPECT_EQ(disc.read(QStringLiteral("small/memo.tolm")), oldMemo);
    EXPECT_EQ(namesIn(disc, QStringLiteral("small")), names);
    // Free space is back to the 24 KiB the filler left, so nothing written for the refused save
    // stays allocated.
    EXPECT_EQ(small.freeBytes(), 24 * 1024);

    // program.tolm fits, and both its names show it; memo.tolm does not.
    EXPECT_EQ(saveError(folder, withType(QStringLiteral("Puzzles")), QString(14000, u'n')),
              QStringLiteral("Stream write error"));
    EXPECT_EQ(readProgramDescription(folder + QStringLiteral("program.tolm.link")).Type,
              QStringLiteral("Puzzles"));
    for (const char *name : {"memo.tolm", "memo.tolm.link"}) {
        const QByteArray content = disc.read(QStringLiteral("small/") + QLatin1String(name));
        EXPECT_EQ(content.size(), oldMemo.size()) << name;
        EXPECT_TRUE(content == oldMemo) << name;
    }
    EXPECT_EQ(namesIn(disc, QStringLiteral("small")), names);
}

TEST(SaveDescription, MissingFolderIsNotCreated)
{
    TestDisc disc;
    const QString folder = disc.path(QStringLiteral("gone/"));
    // A save into a folder that does not exist fails on program.tolm and does not make the folder.
    EXPECT_EQ(saveError(folder, {}, {}),
              QStringLiteral("Unable to write to %1program.tolm").arg(folder));
    EXPECT_FALSE(disc.exists(QStringLiteral("gone")));
}
