/*
 * Tests the menu helpers that split a path into folder and file name, build the six lines of disc
 * information, and recognise the /ABOUT switch.
 */
#include "menu/actions.h"

#include <gtest/gtest.h>

using namespace menu;

TEST(PathParts, FolderKeepsItsSlashAndTheNameFollowsIt)
{
    struct Case
    {
        const char *path, *folder, *name;
    };
    // The folder part runs up to and including the last slash, so it is empty for a bare name and
    // is the whole path when the path ends in a slash.
    const Case cases[] = {
        {"/disc/Soft/Game/setup/setup.exe", "/disc/Soft/Game/setup/", "setup.exe"},
        {"/setup.exe", "/", "setup.exe"},
        {"setup.exe", "", "setup.exe"},
        {"/disc/Soft/", "/disc/Soft/", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FolderPart(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(FileNamePart(path), QString::fromUtf8(c.name)) << c.path;
    }
}

TEST(DiscInformation, SixLinesWithTheTitleSecond)
{
    // Lines three to five are empty, and the list has six lines whatever the title.
    const QStringList expected{QStringLiteral("Сборник:"),
                               QStringLiteral("Disc"),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("Посетите наш сайт:")};
    EXPECT_EQ(DiscInformationText(QStringLiteral("Disc")), expected);
    EXPECT_EQ(DiscInformationText(QString()).size(), 6);
    EXPECT_TRUE(DiscInformationText(QString()).at(1).isEmpty());
}

TEST(AboutSwitch, OnlyLettersAToZIgnoreCase)
{
    struct Case
    {
        const char *argument;
        bool about;
    };
    // A match needs exactly /ABOUT in any letter case with no spaces around it; double quotes
    // anywhere are dropped before comparing.
    const Case cases[] = {
        {"/ABOUT", true},
        {"/about", true},
        {"/About", true},
        {"/aBoUt", true},
        {"-ABOUT", false},
        {"/ABOUTX", false},
        {"ABOUT", false},
        {"", false},
        {" /ABOUT", false},
        {"/ABOUT ", false},
        // Quotes that reach the program (a launcher that passes them on) only group.
        {"\"/ABOUT\"", true},
        {"\"/AB\"OUT", true},
        {"\"\"/ABOUT", true},
        {"\"-ABOUT\"", false},
        // Only a to z change case: a Cyrillic "а" that looks like "a" does not match.
        {"/\xD0\xB0"
         "BOUT",
         false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAboutSwitch(QString::fromUtf8(c.argument)), c.about) << c.argument;
}
