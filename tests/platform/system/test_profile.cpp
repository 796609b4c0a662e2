/*
 * Tests reading and writing profile files of sections and key=value lines. Reading goes through
 * readProfileString (file), profileValue (bytes) and ProfileDocument::value; writing goes through
 * ProfileDocument::fromBytes, setValue and toBytes, or writeProfileStrings on a file. Three
 * parameterised tables drive most checks: ProfileRead maps file bytes to the value or the default,
 * ProfileWrite compares the exact bytes after one setValue, and ProfileMark checks that reader and
 * writer agree on where the mark counts. The other tests cover length limits, unreadable files,
 * refused writes, and round trips of written values.
 */
#include "platform/system/files.h"
#include "platform/system/profile.h"
#include "support/testdisc.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::TestDisc;

namespace {

// Every byte of a literal, NULs included, without its terminator.
template <std::size_t N> QByteArray bytes(const char (&literal)[N])
{
    // N - 1 drops the literal's terminating NUL. A QByteArray built from a plain char pointer
    // stops at the first NUL, so cases with NULs inside use this helper.
    return QByteArray(literal, N - 1);
}

struct ReadCase
{
    const char *what;
    QByteArray file;
    const char16_t *section;
    const char16_t *key;
    const char16_t *expected; // nullptr: the default comes back
};

// Prints only the description, so a failure names the case instead of dumping its bytes.
void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.what;
}

class ProfileRead : public ::testing::TestWithParam<ReadCase>
{
};

// No case's file holds this text, so getting it back means the lookup found nothing, which is
// different from finding an empty value.
const QString kDefault = QStringLiteral("<default>");

} // namespace

TEST_P(ProfileRead, FollowsTheProfileStringRules)
{
    const ReadCase &c = GetParam();
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("test.ini"), c.file);
    // The names come from the case as UTF-16 literals, so Cyrillic names reach the reader as
    // written.
    const QString value =
        readProfileString(path, QString::fromUtf16(c.section), QString::fromUtf16(c.key), kDefault);
    EXPECT_EQ(value, c.expected ? QString::fromUtf16(c.expected) : kDefault) << c.what;
}

// Rules the cases pin down: names are trimmed and matched ignoring case; the value is trimmed and
// loses one matching outer pair of quotes; the first section and the first key of a name win. ";"
// starts a comment only at a line's start after blanks; text after "]" is ignored. A NUL ends a
// line's text. LF, CR and CR LF all end lines. Without a mark, bytes are read as Windows-1251. The
// index names each case because the descriptions hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"plain", "[Info]\r\nName=Chess\r\n", u"Info", u"Name", u"Chess"},
        ReadCase{"blanks around name and value", "[Info]\r\n \t Name \v= \t Chess  \r\n", u"Info",
                 u"Name", u"Chess"},
        ReadCase{"blanks inside brackets and before them", "  [  Info\t]\r\nName=x\r\n", u"Info",
                 u"Name", u"x"},
        ReadCase{"names passed with spaces", "[Info]\r\nName=x\r\n", u" Info ", u" Name ", u"x"},
        ReadCase{"letter case of Latin names", "[INFO]\r\nname=x\r\n", u"info", u"NAME", u"x"},
        ReadCase{"letter case of Cyrillic names", "[\xc8\xcd\xd4\xce]\r\n\xc8\xec\xff=x\r\n",
                 u"инфо", u"ИМЯ", u"x"},
        ReadCase{"double quotes dropped, blanks inside kept", "[s]\r\nk=  \"  v  \"  \r\n", u"s",
                 u"k", u"  v  "},
        ReadCase{"single quotes dropped", "[s]\r\nk='v'\r\n", u"s", u"k", u"v"},
        ReadCase{"only the outer pair goes", "[s]\r\nk=\"\"v\"\"\r\n", u"s", u"k", u"\"v\""},
        ReadCase{"mismatched quotes stay", "[s]\r\nk=\"v'\r\n", u"s", u"k", u"\"v'"},
        ReadCase{"one quote stays", "[s]\r\nk=\"\r\n", u"s", u"k", u"\""},
        ReadCase{"empty quotes", "[s]\r\nk=\"\"\r\n", u"s", u"k", u""},
        ReadCase{"empty value is a value", "[s]\r\nk=\r\n", u"s", u"k", u""},
        ReadCase{"value with = and ;", "[s]\r\nk=a=b;c\r\n", u"s", u"k", u"a=b;c"},
        ReadCase{"first key of a name wins", "[s]\r\nk=1\r\nK=2\r\n", u"s", u"k", u"1"},
        ReadCase{"only the first section of a name", "[s]\r\na=1\r\n[t]\r\n[S]\r\nk=2\r\n", u"s",
                 u"k", nullptr},
        ReadCase{"comment line with =", "[s]\r\n ;k=1\r\nk=2\r\n", u"s", u"k", u"2"},
        ReadCase{"# is no comment", "[s]\r\n#k=1\r\n", u"s", u"#k", u"1"},
        ReadCase{"rest of a section line ignored", "[s]k=v\r\n", u"s", u"k", nullptr},
        ReadCase{"section name without ]", "[s x\r\nk=v\r\n", u"s x", u"k", u"v"},
        ReadCase{"quotes in section names are literal", "[\"s\"]\r\nk=v\r\n", u"\"s\"", u"k", u"v"},
        ReadCase{"keys before the first section", "k=v\r\n[s]\r\n", u"s", u"k", nullptr},
        ReadCase{"line without =", "[s]\r\nk\r\n", u"s", u"k", nullptr},
        ReadCase{"missing section", "[s]\r\nk=v\r\n", u"t", u"k", nullptr},
        ReadCase{"missing key", "[s]\r\nk=v\r\n", u"s", u"j", nullptr},
        ReadCase{"LF and lone CR end lines", "[s]\nj=1\rk=2", u"s", u"k", u"2"},
        ReadCase{"no line end at the end", "[s]\r\nk=v", u"s", u"k", u"v"},
        ReadCase{"NUL ends a line's text", bytes("[s]\r\nk=ab\0cd\r\nj=1\r\n"), u"s", u"k", u"ab"},
        ReadCase{"NUL before the =", bytes("[s]\r\nk\0=v\r\n"), u"s", u"k", nullptr},
        ReadCase{"Windows-1251 value", "[s]\r\nk=\xd8\xe0\xf5\xec\xe0\xf2\xfb\r\n", u"s", u"k",
                 u"Шахматы"},
        ReadCase{"UTF-16LE with its mark", bytes("\xff\xfe[\0s\0]\0\r\0\n\0k\0=\0\x16\x04\0"), u"s",
                 u"k", u"Ж"},
        ReadCase{"UTF-8 with its mark", "\xef\xbb\xbf[s]\r\nk=\xd0\x96\r\n", u"s", u"k", u"Ж"},
        ReadCase{"binary bytes", bytes("\x01\x02[\xff]\x00\r\n=\r\n"), u"s", u"k", nullptr},
        ReadCase{"empty file", "", u"s", u"k", nullptr}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::to_string(info.index); });

// Quotes go first, then the cut: the quoted 3000 a's come back as 2047 a's. A cut before dropping
// the quotes would have kept the opening quote.
TEST(ProfileRead, LongValuesAreCutAfterTheQuotesGo)
{
    TestDisc disc;
    const QByteArray longValue(3000, 'a');
    const QString path = disc.file(
        QStringLiteral("a.ini"), "[s]\r\nk=\"" + longValue + "\"\r\nm=" + QByteArray(1 << 20, 'b'));
    EXPECT_EQ(readProfileString(path, u"s", u"k", {}), QString(2047, QLatin1Char('a')));
    EXPECT_EQ(readProfileString(path, u"s", u"m", {}), QString(2047, QLatin1Char('b')));

    const QString manyLines =
        disc.file(QStringLiteral("lines.ini"), QByteArray(2'000'000, '\n') + "[s]\nk=v");
    // Two million empty lines before the section must not stop the search.
    EXPECT_EQ(readProfileString(manyLines, u"s", u"k", {}), QStringLiteral("v"));
}

TEST(ProfileRead, FilesThatCannotBeReadGiveTheDefault)
{
    TestDisc disc;
    disc.folder(QStringLiteral("folder.ini"));
    EXPECT_EQ(readProfileString(disc.path(QStringLiteral("missing.ini")), u"s", u"k", kDefault),
              kDefault);
    EXPECT_EQ(readProfileString(disc.path(QStringLiteral("folder.ini")), u"s", u"k", kDefault),
              kDefault);
    // A pipe in the place of the file must not stop the reader.
    const QString fifo = disc.path(QStringLiteral("pipe.ini"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // The FIFO has no writer; the read must still return, and it gives the default.
    EXPECT_EQ(readProfileString(fifo, u"s", u"k", kDefault), kDefault);
    if (TestDisc::permissionsRestrict()) {
        disc.file(QStringLiteral("locked.ini"), "[s]\r\nk=v\r\n");
        // An unreadable file can be made only where permissions are enforced; it too gives the
        // default.
        disc.setUnreadable(QStringLiteral("locked.ini"));
        EXPECT_EQ(readProfileString(disc.path(QStringLiteral("locked.ini")), u"s", u"k", kDefault),
                  kDefault);
    }
}

namespace {

struct WriteCase
{
    const char *what;
    QByteArray before;
    const char16_t *section;
    const char16_t *key;
    const char16_t *value;
    QByteArray after;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
    *os << c.what;
}

class ProfileWrite : public ::testing::TestWithParam<WriteCase>
{
};

} // namespace

TEST_P(ProfileWrite, ChangesOnlyWhatItWrites)
{
    const WriteCase &c = GetParam();
    // Parse, set one value, serialise. The bytes are compared whole, so anything the write should
    // not touch must come out unchanged.
    ProfileDocument document = ProfileDocument::fromBytes(c.before);
    document.setValue(QString::fromUtf16(c.section), QString::fromUtf16(c.key),
                      QString::fromUtf16(c.value));
    const Result<QByteArray> written = document.toBytes();
    ASSERT_TRUE(written.ok()) << c.what;
    EXPECT_EQ(written.value(), c.after) << c.what;
}

// Rules the cases pin down: new lines use CR LF; a missing line end is added before appended text;
// an existing key line keeps its text up to "=". A missing key goes after the section's last key
// line, before blank and comment lines. Only the first section of a name is changed. The file's
// encoding and mark are kept, and new text is Windows-1251 when there is no mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"new file", "", u"Info", u"Type", u"Games", "[Info]\r\nType=Games\r\n"},
        WriteCase{"names trimmed, value unchanged", "", u" Info ", u" Type ", u"  a  ",
                  "[Info]\r\nType=  a  \r\n"},
        WriteCase{"empty value", "", u"Info", u"Type", u"", "[Info]\r\nType=\r\n"},
        WriteCase{"section appended without blank line", "[a]\r\nx=1\r\n", u"b", u"k", u"v",
                  "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        WriteCase{"line end added before an appended section", "[a]\nx=1", u"b", u"k", u"v",
                  "[a]\nx=1\r\n[b]\r\nk=v\r\n"},
        WriteCase{"present key keeps its line's own text", "; c\r\n[A]\r\n  KEY  =  old  \r\n",
                  u"a", u"key", u"new", "; c\r\n[A]\r\n  KEY  =new\r\n"},
        WriteCase{"missing key after the last key line",
                  "[s]\r\na=1\r\n\r\n; end\r\n[t]\r\nb=2\r\n", u"S", u"k", u"v",
                  "[s]\r\na=1\r\nk=v\r\n\r\n; end\r\n[t]\r\nb=2\r\n"},
        WriteCase{"missing key in an empty section", "[s]\n\n[t]\n", u"s", u"k", u"v",
                  "[s]\nk=v\r\n\n[t]\n"},
        WriteCase{"missing key after an unended last line", "[s]\ra=1", u"s", u"k", u"v",
                  "[s]\ra=1\r\nk=v\r\n"},
        WriteCase{"first section of a name only", "[s]\r\n[s]\r\nk=1\r\n", u"s", u"k", u"2",
                  "[s]\r\nk=2\r\n[s]\r\nk=1\r\n"},
        WriteCase{"bytes elsewhere kept", bytes("x\0y\r\n[s]\r\nk=1\r\nz=\xff\0\r\n"), u"s", u"k",
                  u"2", bytes("x\0y\r\n[s]\r\nk=2\r\nz=\xff\0\r\n")},
        WriteCase{"UTF-16LE written back so", bytes("\xff\xfe[\0s\0]\0"), u"s", u"k", u"Ж",
                  bytes("\xff\xfe[\0s\0]\0\r\0\n\0k\0=\0\x16\x04\r\0\n\0")},
        WriteCase{"UTF-8 with its mark written back so", "\xef\xbb\xbf[s]\r\nk=1\r\n", u"s", u"k",
                  u"Ж", "\xef\xbb\xbf[s]\r\nk=\xd0\x96\r\n"},
        WriteCase{"Windows-1251 text", "", u"s", u"k", u"Ёж", "[s]\r\nk=\xa8\xe6\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase> &info) { return std::to_string(info.index); });

TEST(ProfileWrite, WrittenValuesReadBackByTheRules)
{
    ProfileDocument document = ProfileDocument::fromBytes({});
    document.setValue(u"Info", u"Tolm", u"  spaced  ");
    document.setValue(u"Info", u"Name", u"\"quoted\"");
    // This replaces the first Tolm value instead of adding a second line.
    document.setValue(u"Info", u"Tolm", u"again");
    const ProfileDocument reread = ProfileDocument::fromBytes(document.toBytes().value());
    // The lookup ignores case, and the later setValue won.
    EXPECT_EQ(reread.value(u"info", u"TOLM"), QStringLiteral("again"));
    // The value was written as given, quotes included, and the reader drops the outer pair.
    EXPECT_EQ(reread.value(u"Info", u"Name"), QStringLiteral("quoted"));
    document.setValue(u"Info", u"Tolm", u"  spaced  ");
    // Written without quotes, the blanks are lost on reading: "  spaced  " comes back as "spaced".
    EXPECT_EQ(ProfileDocument::fromBytes(document.toBytes().value()).value(u"Info", u"Tolm"),
              QStringLiteral("spaced"));
}

TEST(ProfileWrite, TextOutsideTheCodePageIsRefused)
{
    ProfileDocument document = ProfileDocument::fromBytes("[s]\r\n");
    document.setValue(u"s", u"k", u"日本");
    // The file has no mark, so its text is Windows-1251, and these characters cannot be written in
    // it.
    EXPECT_FALSE(document.toBytes().ok());

    TestDisc disc;
    const QString path = disc.file(QStringLiteral("a.ini"), "[s]\r\nk=1\r\n");
    EXPECT_FALSE(
        writeProfileStrings(path, u"s", {{QStringLiteral("k"), QStringLiteral("日")}}).ok());
    // The refused write leaves the file byte for byte as it was.
    EXPECT_EQ(disc.read(QStringLiteral("a.ini")), QByteArray("[s]\r\nk=1\r\n"));
}

TEST(ProfileWrite, WritesTheFileWholeInOrder)
{
    TestDisc disc;
    const QString path = disc.path(QStringLiteral("new.ini"));
    EXPECT_TRUE(writeProfileStrings(path, u"Info",
                                    {{QStringLiteral("b"), QStringLiteral("2")},
                                     {QStringLiteral("a"), QStringLiteral("1")}})
                    .ok());
    // Keys are written in the order given, not sorted: b before a.
    EXPECT_EQ(disc.read(QStringLiteral("new.ini")), QByteArray("[Info]\r\nb=2\r\na=1\r\n"));
    // Only new.ini is in the folder, with no temporary file beside it.
    EXPECT_EQ(QDir(disc.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("new.ini")});
}

TEST(ProfileWrite, RefusedWritesChangeNothing)
{
    TestDisc disc;
    // A missing folder is not created.
    EXPECT_FALSE(writeProfileStrings(disc.path(QStringLiteral("none/a.ini")), u"s",
                                     {{QStringLiteral("k"), QStringLiteral("v")}})
                     .ok());
    EXPECT_FALSE(disc.exists(QStringLiteral("none")));

    // Read-only is refused also for root.
    disc.file(QStringLiteral("ro.ini"), "[s]\r\nk=1\r\n");
    disc.setReadOnly(QStringLiteral("ro.ini"));
    EXPECT_FALSE(writeProfileStrings(disc.path(QStringLiteral("ro.ini")), u"s",
                                     {{QStringLiteral("k"), QStringLiteral("2")}})
                     .ok());
    // The refused file keeps its old bytes.
    EXPECT_EQ(disc.read(QStringLiteral("ro.ini")), QByteArray("[s]\r\nk=1\r\n"));

    disc.folder(QStringLiteral("dir.ini"));
    EXPECT_FALSE(writeProfileStrings(disc.path(QStringLiteral("dir.ini")), u"s",
                                     {{QStringLiteral("k"), QStringLiteral("2")}})
                     .ok());

    if (TestDisc::permissionsRestrict()) {
        disc.file(QStringLiteral("locked.ini"), "[s]\r\nk=1\r\n");
        disc.setUnreadable(QStringLiteral("locked.ini"));
        EXPECT_FALSE(writeProfileStrings(disc.path(QStringLiteral("locked.ini")), u"s",
                                         {{QStringLiteral("k"), QStringLiteral("2")}})
                         .ok());
    }
    // ro.ini, plus locked.ini where it was made, are the only files; a refused write left nothing
    // else.
    EXPECT_EQ(QDir(disc.root()).entryList(QDir::Files | QDir::Hidden).size(),
              TestDisc::permissionsRestrict() ? 2 : 1);
}

namespace {

struct MarkCase
{
    const char *what;
    QByteArray file;
    const char16_t *name; // "Name" of section "Info" as read; nullptr: missing
    QByteArray written;   // the file after "Name" is written as "new"
};

void PrintTo(const MarkCase &c, std::ostream *os)
{
    *os << c.what;
}

class ProfileMark : public ::testing::TestWithParam<MarkCase>
{
};

// The mark bytes the UTF-8 cases put at the start of a file, or later to test where they count.
const QByteArray kMark = "\xef\xbb\xbf";

} // namespace

// Only a file's first bytes can be its mark: one where a later line begins is a character of the
// line, for the reader and the writer alike, so a value written is the value read back.
TEST_P(ProfileMark, OneRuleForReaderAndWriter)
{
    const MarkCase &c = GetParam();
    const std::optional<QString> expected =
        c.name ? std::optional<QString>(QString::fromUtf16(c.name)) : std::nullopt;
    EXPECT_EQ(profileValue(c.file, u"Info", u"Name"), expected) << c.what;
    // The byte reader and the parsed document must give the same answer for each file.
    EXPECT_EQ(ProfileDocument::fromBytes(c.file).value(u"Info", u"Name"), expected) << c.what;

    TestDisc disc;
    const QString path = disc.file(QStringLiteral("program.tolm"), c.file);
    ASSERT_TRUE(
        writeProfileStrings(path, u"Info", {{QStringLiteral("Name"), QStringLiteral("new")}}).ok());
    EXPECT_EQ(disc.read(QStringLiteral("program.tolm")), c.written) << c.what;
    // Reading the file back must give the written value, even where the write appended a new
    // section.
    EXPECT_EQ(readProfileString(path, u"Info", u"Name", {}), QStringLiteral("new")) << c.what;
}

// A mark anywhere but the file's first bytes makes its line unmatched, so [Info] is not found
// there; the writer then appends a new section. In the "two descriptions joined" case, the second
// header is not a section, so its Name=b belongs to the first [Info], and that line is rewritten
// in place. In the UTF-16LE case, only the first two bytes are the mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileMark,
    ::testing::Values(
        MarkCase{"at the file's start", kMark + "[Info]\r\nName=\xd0\x96\r\n", u"Ж",
                 kMark + "[Info]\r\nName=new\r\n"},
        MarkCase{"twice at the file's start", kMark + kMark + "[Info]\r\nName=a\r\n", nullptr,
                 kMark + kMark + "[Info]\r\nName=a\r\n[Info]\r\nName=new\r\n"},
        MarkCase{"at a section line", kMark + "[s]\r\n" + kMark + "[Info]\r\nName=a\r\n", nullptr,
                 kMark + "[s]\r\n" + kMark + "[Info]\r\nName=a\r\n[Info]\r\nName=new\r\n"},
        MarkCase{"at a key line", kMark + "[Info]\r\n" + kMark + "Name=a\r\nType=t\r\n", nullptr,
                 kMark + "[Info]\r\n" + kMark + "Name=a\r\nType=t\r\nName=new\r\n"},
        MarkCase{"after blanks", kMark + "[Info]\r\n \t" + kMark + "Name=a\r\n", nullptr,
                 kMark + "[Info]\r\n \t" + kMark + "Name=a\r\nName=new\r\n"},
        // cat of a file with [s] and one with [Info]: the second file's lines stay in [s].
        MarkCase{"two files joined", kMark + "[s]\r\nk=1\r\n" + kMark + "[Info]\r\nType=t\r\n",
                 nullptr,
                 kMark + "[s]\r\nk=1\r\n" + kMark + "[Info]\r\nType=t\r\n[Info]\r\nName=new\r\n"},
        // cat of two descriptions: the second's header is text inside the first's section.
        MarkCase{"two descriptions joined",
                 kMark + "[Info]\r\nType=t\r\n" + kMark + "[Info]\r\nName=b\r\n", u"b",
                 kMark + "[Info]\r\nType=t\r\n" + kMark + "[Info]\r\nName=new\r\n"},
        MarkCase{"in a Windows-1251 file", "[s]\r\n" + kMark + "[Info]\r\nName=a\r\n", nullptr,
                 "[s]\r\n" + kMark + "[Info]\r\nName=a\r\n[Info]\r\nName=new\r\n"},
        MarkCase{"in a UTF-16LE file",
                 bytes("\xff\xfe\xff\xfe[\0I\0n\0f\0o\0]\0\n\0N\0a\0m\0e\0=\0a\0"), nullptr,
                 bytes("\xff\xfe\xff\xfe[\0I\0n\0f\0o\0]\0\n\0N\0a\0m\0e\0=\0a\0\r\0\n\0"
                       "[\0I\0n\0f\0o\0]\0\r\0\n\0N\0a\0m\0e\0=\0n\0e\0w\0\r\0\n\0")}),
    [](const ::testing::TestParamInfo<MarkCase> &info) { return std::to_string(info.index); });
