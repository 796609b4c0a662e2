/*
 * Tests how a picture file's kind is judged from its name, whether the menu or the editor shows
 * it, where it is placed in fixed areas of 237 x 162 and 271 x 186, and how PictureControl loads
 * and draws it inside a PictureArea. Failed loads surface as thrown platform Error values, which
 * loadError turns into their message text. Decoding errors found while drawing are posted rather
 * than raised, so the last test pumps posted events before it counts them.
 */
#include "platform/picture/picture.h"
#include "platform/system/error.h"
#include "support/testdisc.h"
#include "test_picture_fixtures.h"
#include "test_picture_view.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using namespace picturefixtures;
using testsupport::TestDisc;

namespace {

// Returns an empty string when the load succeeds, so callers compare against QString(); exceptions
// other than Error are not caught and fail the test.
QString loadError(PictureControl &control, const QString &path)
{
    try {
        control.loadFromFile(path);
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

// Only the final extension counts, compared case-insensitively for Latin letters; a trailing
// space, a trailing slash, a bare dot or a further extension such as .txt all mean no match.
TEST(PictureKinds, ExtensionUpperCasedMustMatchExactly)
{
    struct Case
    {
        const char *name;
        bool picture;
    } cases[] = {
        {"Shot.Jpg", true},
        {"SHOT.jpeg", true},
        {"shot.Gif", true},
        {"a.bmp", true},
        {"a.ico", true},
        {"a.wmf", true},
        {"a.Emf", true},
        {"/disc/x/.JPG", true},
        {"/disc/a.b/shot.gif", true},
        {"shot.jpe", false},
        {"shot.png", false},
        {"shot.tif", false},
        {"shot.jpg ", false},
        {"shot", false},
        {"shots.old/readme", false},
        {"/disc/pics.bmp/", false},
        {"", false},
        {"shot.jpg.txt", false},
        {"shot.", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPictureFile(QString::fromUtf8(c.name)), c.picture) << c.name;
    // Letters that only look like the Latin ones do not count.
    EXPECT_FALSE(IsPictureFile(QStringLiteral("shot.ВМР")));
}

TEST(PictureKinds, MenuShowsAnExistingFileOfAKnownKind)
{
    // The second argument says whether the file exists: a known kind alone is not enough, and an
    // existing file of an unknown kind is hidden too.
    EXPECT_EQ(menuPictureDecision(QStringLiteral("/d/p/Shot.JPG"), true), PictureDecision::Load);
    EXPECT_EQ(menuPictureDecision(QStringLiteral("/d/p/Shot.JPG"), false), PictureDecision::Hide);
    EXPECT_EQ(menuPictureDecision(QStringLiteral("/d/p/shot.png"), true), PictureDecision::Hide);
    // An empty "Screenshot" value leaves the folder itself, which does not exist as a file.
    EXPECT_EQ(menuPictureDecision(QStringLiteral("/d/p/"), false), PictureDecision::Hide);
}

TEST(PictureKinds, EditorDecidesOnFieldThenExistenceThenKind)
{
    TestDisc disc;
    // The trailing slash matters because the expected path below is plain concatenation of this
    // folder and the field.
    const QString folder = disc.folder(QStringLiteral("disc/prog")) + QLatin1Char('/');
    disc.file(QStringLiteral("disc/prog/Shot.Jpg"), "x");
    disc.file(QStringLiteral("disc/prog/shot.png"), "x");
    disc.file(QStringLiteral("disc/prog/shots.old/readme"), "x");
    disc.file(QStringLiteral("disc/prog/pics/main.bmp"), "x");
    disc.file(QStringLiteral("disc/shared/main.gif"), "x");
    // A folder whose name looks like a picture must still be hidden, so the existence test has to
    // be for a file.
    disc.folder(QStringLiteral("disc/prog/folder.bmp"));

    struct Case
    {
        const char *field;
        PictureDecision decision;
        // Backslashes in the field become slashes, and everything else is kept as written; even an
        // absolute field is appended to the folder, so "/disc/pics/main.bmp" names a path that
        // does not exist and is hidden.
        const char *joined; // relative to the folder
    } cases[] = {
        {"Shot.Jpg", PictureDecision::Load, "Shot.Jpg"},
        {"shot.png", PictureDecision::Hide, "shot.png"},
        {" ", PictureDecision::Hide, " "},
        {"missing.bmp", PictureDecision::Hide, "missing.bmp"},
        {"folder.bmp", PictureDecision::Hide, "folder.bmp"},
        {"shots.old\\readme", PictureDecision::Hide, "shots.old/readme"},
        {"pics\\main.bmp", PictureDecision::Load, "pics/main.bmp"},
        {"../shared/main.gif", PictureDecision::Load, "../shared/main.gif"},
        {"/disc/pics/main.bmp", PictureDecision::Hide, "/disc/pics/main.bmp"},
    };
    for (const Case &c : cases) {
        QString path;
        EXPECT_EQ(editorPictureDecision(QString::fromUtf8(c.field), folder, &path), c.decision)
            << c.field;
        // The joined path is written out for every non-empty field, whatever the decision.
        EXPECT_EQ(path, folder + QString::fromUtf8(c.joined)) << c.field;
    }

    // An empty field decides before anything is joined or tested.
    QString untouched = QStringLiteral("unchanged");
    // An empty field returns Hide at once and leaves the output path as it was.
    EXPECT_EQ(editorPictureDecision(QString(), folder, &untouched), PictureDecision::Hide);
    EXPECT_EQ(untouched, QStringLiteral("unchanged"));
}

TEST(PictureFitting, MenuStretchesEveryPictureIntoTheArea)
{
    struct Case
    {
        QSize picture;
        // The picture is scaled to the largest size that fits, truncated, then centred: 100 x 50
        // scales by 237/100 to 237 x 118 (118.5 truncated), so y = (162 - 118) / 2 = 22. A 1 x
        // 1000 picture becomes 0 wide at x = 118, and 0 x 0 takes the whole area.
        QRect placed;
    } cases[] = {
        {{100, 50}, {0, 22, 237, 118}},   {{50, 40}, {17, 0, 202, 162}},
        {{32, 32}, {37, 0, 162, 162}},    {{0, 0}, {0, 0, 237, 162}},
        {{6000, 4000}, {0, 2, 237, 158}}, {{1, 1000}, {118, 0, 0, 162}},
        {{237, 162}, {0, 0, 237, 162}},   {{300, 100}, {0, 41, 237, 79}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fitStretched(c.picture, QSize(237, 162)), c.placed)
            << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(PictureFitting, EditorOnlyShrinksAPictureLargerThanTheArea)
{
    struct Case
    {
        QSize picture;
        // Pictures that fit keep their size and are centred with truncation: 100 x 50 goes to x =
        // (271 - 100) / 2 = 85, y = 68. 800 x 400 shrinks by 271/800 to 271 x 135, so y = (186 -
        // 135) / 2 = 25; an empty picture sits at the centre point.
        QRect placed;
    } cases[] = {
        {{100, 50}, {85, 68, 100, 50}},  {{32, 32}, {119, 77, 32, 32}},
        {{271, 186}, {0, 0, 271, 186}},  {{800, 400}, {0, 25, 271, 135}},
        {{300, 600}, {89, 0, 93, 186}},  {{500, 500}, {42, 0, 186, 186}},
        {{300, 250}, {24, 0, 223, 186}}, {{0, 0}, {135, 93, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fitShrinkOnly(c.picture, QSize(271, 186)), c.placed)
            << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(PictureControl, MenuScalesTheBitmapIntoItsRectangle)
{
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("shot.bmp"), bmp(100, 50, Qt::red));
    PictureArea area = PictureArea::menu();
    area.control->loadFromFile(path);
    EXPECT_TRUE(area.control->hasPicture());
    // The same rectangle fitStretched gives for 100 x 50, so rows 22 to 139 are red and row 140 is
    // already frame.
    EXPECT_EQ(area.control->pictureRect(), QRect(0, 22, 237, 118));
    const QImage shot = area.shot();
    EXPECT_EQ(shot.pixelColor(0, 21), frameColour);
    EXPECT_TRUE(near(shot.pixelColor(0, 22), Qt::red));
    EXPECT_TRUE(near(shot.pixelColor(236, 139), Qt::red));
    EXPECT_EQ(shot.pixelColor(236, 140), frameColour);
}

TEST(PictureControl, EditorShowsASmallPictureAtItsOwnSizeCentred)
{
    TestDisc disc;
    const QString path = disc.file(QStringLiteral("shot.bmp"), bmp(100, 50, Qt::red));
    PictureArea area = PictureArea::editor();
    area.control->loadFromFile(path);
    const QImage shot = area.shot();
    // The picture is not scaled here, so the pixels inside are exactly red with no tolerance and
    // each edge is checked from both sides.
    EXPECT_EQ(shot.pixelColor(84, 68), frameColour);
    EXPECT_EQ(shot.pixelColor(85, 67), frameColour);
    EXPECT_EQ(shot.pixelColor(85, 68), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(184, 117), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(185, 117), frameColour);
    EXPECT_EQ(shot.pixelColor(184, 118), frameColour);
}

TEST(PictureControl, AFailedLoadKeepsThePictureAndTheVisibility)
{
    TestDisc disc;
    const QString good = disc.file(QStringLiteral("good.bmp"), bmp(100, 50, Qt::red));
    const QString bad = disc.file(QStringLiteral("bad.bmp"), "not a bitmap at all");
    PictureArea area = PictureArea::menu();
    // The frame is shown first so that isVisible reflects the control's own state.
    area.frame->show();
    area.control->loadFromFile(good);

    // After the failed load the earlier red picture is still the one drawn.
    EXPECT_EQ(loadError(*area.control, bad), QStringLiteral("Bitmap image is not valid"));
    EXPECT_TRUE(area.control->isVisible());
    EXPECT_TRUE(near(area.shot().pixelColor(118, 80), Qt::red));

    // Hidden stays hidden, and still holds the good picture for no one to see.
    area.control->hide();
    EXPECT_FALSE(loadError(*area.control, bad).isEmpty());
    EXPECT_TRUE(area.control->isHidden());
    // A hidden control draws nothing, so the frame colour shows where the picture would be.
    EXPECT_EQ(area.shot().pixelColor(118, 80), frameColour);
    EXPECT_TRUE(area.control->hasPicture());

    // A successful load replaces the picture but leaves showing it to the caller.
    disc.file(QStringLiteral("good.bmp"), bmp(100, 50, Qt::blue));
    // The same path is loaded again after its content changed to blue.
    area.control->loadFromFile(good);
    EXPECT_TRUE(area.control->isHidden());
    area.control->show();
    EXPECT_TRUE(near(area.shot().pixelColor(118, 80), Qt::blue));
}

TEST(PictureControl, AFileThatCannotBeOpenedNamesItsPathAndTheReason)
{
    TestDisc disc;
    PictureArea area = PictureArea::menu();
    const QString missing = disc.path(QStringLiteral("gone.gif"));
    EXPECT_EQ(loadError(*area.control, missing),
              QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(missing));

    // Skipped where file permissions do not stop this process from reading.
    if (TestDisc::permissionsRestrict()) {
        const QString locked = disc.file(QStringLiteral("locked.jpg"), "x");
        disc.setUnreadable(QStringLiteral("locked.jpg"));
        EXPECT_EQ(loadError(*area.control, locked),
                  QStringLiteral("Cannot open file \"%1\". Permission denied").arg(locked));
    }
    // Neither failed open leaves a picture behind.
    EXPECT_FALSE(area.control->hasPicture());
}

TEST(PictureControl, APipeNamedLikeAPictureIsRefusedWithoutWaiting)
{
    TestDisc disc;
    const QString pipe = disc.path(QStringLiteral("pipe.bmp"));
    // A FIFO named like a bitmap; the expected error shows it is refused with EINVAL rather than
    // opened and read, which would wait for a writer.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    PictureArea area = PictureArea::menu();
    EXPECT_EQ(loadError(*area.control, pipe),
              QStringLiteral("Cannot open file \"%1\". Invalid argument").arg(pipe));
}

TEST(PictureControl, AnErrorAtTheFirstDrawIsReportedOnceAfterThePaint)
{
    TestDisc disc;
    // An empty JPEG still loads: the error is found only when the picture is first drawn.
    const QString empty = disc.file(QStringLiteral("empty.jpg"), QByteArray());
    PictureArea area = PictureArea::menu();
    area.control->loadFromFile(empty);
    EXPECT_TRUE(area.control->hasPicture());

    area.shot();
    // The draw error is posted, not reported from inside the paint.
    EXPECT_TRUE(area.errors.empty()) << "reported from inside the paint";
    // Delivering the posted events reports the error exactly once.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(area.errors.size(), 1u);
    EXPECT_EQ(area.errors[0], QStringLiteral("JPEG error #42"));

    // A second paint adds no second report.
    area.shot();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(area.errors.size(), 1u);
}
