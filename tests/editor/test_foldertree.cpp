/*
 * Checks the folder tree widget, the combo that follows it and the folder dialog built on it,
 * against folders made on a test disc. The fixture makes a fixed set of folders, a hidden folder
 * and a plain file, points the roots' desktop at the disc's root and sizes the tree. Each test
 * calls createRoot before looking at any item, and calls show only when it needs real mouse or key
 * events. The helpers find items by their first-column text and ask the model whether an expand
 * arrow is drawn. They also render the combo as indented text, so a whole list can be compared in
 * one assertion. Events logs the tree's change and click signals in the order they arrive.
 */
#include "platform/widgets/folderdialog.h"
#include "platform/widgets/foldertree.h"
#include "qtprinting.h"
#include "support/testdisc.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using platform::FolderCombo;
using platform::FolderRoots;
using platform::FolderTree;

namespace {

// Collects the column-0 texts of the direct children in the tree's order, so one assertion checks
// both which folders are listed and how they are sorted.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Returns the first direct child whose column-0 text matches exactly, or null. Sub-folders are
// only listed once their parent has been expanded, so callers expand the parent first.
QTreeWidgetItem *childNamed(const QTreeWidgetItem *item, const QString &text)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Whether the view draws an expand arrow before the item.
bool hasArrow(const FolderTree &tree, QTreeWidgetItem *item)
{
    // Goes through the model's hasChildren rather than childCount. The tests expect an arrow on a
    // folder whose childCount is still 0.
    return tree.model()->hasChildren(tree.persistentIndex(item));
}

// The combo's list: each entry's text, indented by two spaces for each level below the desktop.
QStringList comboEntries(const FolderCombo &combo)
{
    QStringList entries;
    for (int i = 0; i < combo.count(); ++i) {
        // The nesting level is read from the data role UserRole + 3, with the desktop at level 0.
        // Beta, a desktop child at level 1, becomes two spaces and "Beta"; a volume under the
        // computer, at level 2, gets four spaces.
        const int level = combo.itemData(i, Qt::UserRole + 3).toInt();
        entries.append(QString(2 * level, u' ') + combo.itemText(i));
    }
    return entries;
}

void click(FolderTree &tree, const QPoint &point, Qt::MouseButton button = Qt::LeftButton)
{
    // Clicks on the viewport rather than the tree, because item rectangles are in viewport
    // coordinates; no modifier keys are held.
    QTest::mouseClick(tree.viewport(), button, {}, point);
}

QPoint centreOf(FolderTree &tree, QTreeWidgetItem *item)
{
    // Scrolls first so that the centre of the item's rectangle lies inside the viewport and the
    // click lands on the item.
    tree.scrollToItem(item);
    return tree.visualItemRect(item).center();
}

// Records the order of the tree's two signals.
struct Events
{
    explicit Events(FolderTree &tree)
    {
        // C marks folderChanged and K marks folderClicked. Tests compare the whole string, so
        // order and count both matter: "CK" means one change followed by one click.
        QObject::connect(&tree, &FolderTree::folderChanged, [this] { log.append(u'C'); });
        QObject::connect(&tree, &FolderTree::folderClicked, [this] { log.append(u'K'); });
    }
    QString log;
};

class FolderTreeTest : public testing::Test
{
protected:
    // Makes a nested folder, names differing in case, two names whose digits sort differently as
    // numbers than as text, a dot-named folder and a plain file. The last two must not appear in
    // the tree.
    void SetUp() override
    {
        disc.folder(QStringLiteral("Beta/Inner"));
        disc.folder(QStringLiteral("alpha"));
        disc.folder(QStringLiteral("Folder10"));
        disc.folder(QStringLiteral("Folder9"));
        disc.folder(QStringLiteral(".hidden"));
        disc.file(QStringLiteral("file.txt"));
        // cleanPath makes the desktop path match selectedPath exactly, which the start-up test
        // compares for equality.
        roots.desktop = QDir::cleanPath(disc.root());
        tree.resize(300, 400);
    }

    void show()
    {
        tree.show();
        // Waits until the window is exposed before any mouse or key event is sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // After createRoot, the desktop is the tree's only top-level item.
    QTreeWidgetItem *desktopItem() const { return tree.topLevelItem(0); }

    // Declared before tree, so by C++ member order the tree is destroyed before the disc.
    testsupport::TestDisc disc;
    FolderRoots roots;
    FolderTree tree;
};

} // namespace

TEST_F(FolderTreeTest, StartsOnTheDesktopExpandedOneLevel)
{
    // Connected before createRoot, so the change reported by the first selection is caught.
    Events events(tree);
    tree.createRoot(roots);

    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = desktopItem();
    EXPECT_EQ(root->text(0), QStringLiteral("Рабочий стол"));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(tree.currentItem(), root);
    EXPECT_TRUE(root->isSelected());
    // Selecting the desktop during createRoot reports exactly one change and no click.
    EXPECT_EQ(events.log, QStringLiteral("C"));
    EXPECT_EQ(tree.selectedPath(), roots.desktop);
    EXPECT_TRUE(tree.selectedIsFolder());

    // Folders only, no hidden ones, in the order a person sorts names; the computer beside them.
    EXPECT_EQ(childTexts(root), (QStringList{QStringLiteral("Компьютер"), QStringLiteral("alpha"),
                                             QStringLiteral("Beta"), QStringLiteral("Folder9"),
                                             QStringLiteral("Folder10")}));
    // Sub-folders are listed on first expansion.
    QTreeWidgetItem *beta = childNamed(root, QStringLiteral("Beta"));
    // Beta has no child items before it is expanded, even though Inner exists on the disc.
    EXPECT_EQ(beta->childCount(), 0);
    beta->setExpanded(true);
    EXPECT_EQ(childTexts(beta), QStringList{QStringLiteral("Inner")});
}

TEST_F(FolderTreeTest, AFoldersArrowIsDecidedWhenItIsFirstExpanded)
{
    // Deep gives Inner a sub-folder, so Inner's arrow must survive its own expansion; alpha has no
    // sub-folder at all.
    disc.folder(QStringLiteral("Beta/Inner/Deep"));
    tree.createRoot(roots);
    QTreeWidgetItem *alpha = childNamed(desktopItem(), QStringLiteral("alpha"));
    QTreeWidgetItem *beta = childNamed(desktopItem(), QStringLiteral("Beta"));

    // Every folder shows its arrow until it is expanded, whether it has sub-folders or not.
    EXPECT_TRUE(hasArrow(tree, alpha));
    EXPECT_TRUE(hasArrow(tree, beta));

    // Expanding a folder lists its sub-folders, each again with its arrow; an empty one drops it.
    alpha->setExpanded(true);
    // alpha has no sub-folders, so listing it yields nothing and its arrow goes.
    EXPECT_FALSE(hasArrow(tree, alpha));
    beta->setExpanded(true);
    EXPECT_TRUE(hasArrow(tree, beta));
    QTreeWidgetItem *inner = childNamed(beta, QStringLiteral("Inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(hasArrow(tree, inner));
    EXPECT_EQ(inner->childCount(), 0);
    inner->setExpanded(true);
    EXPECT_EQ(childTexts(inner), QStringList{QStringLiteral("Deep")});
    EXPECT_TRUE(hasArrow(tree, inner));
}

TEST_F(FolderTreeTest, SubFoldersSortAsAPersonSortsNames)
{
    // Digit runs compare as numbers and case is ignored. A1 < a2 < A10 because 1 < 2 < 10, and
    // a0100 comes after A10 because 100 > 10. a02b falls before a2c because the numbers tie and b
    // < c.
    const QStringList expected{
        QStringLiteral("a"),      QStringLiteral("A1"),      QStringLiteral("a2"),
        QStringLiteral("a02b"),   QStringLiteral("a2c"),     QStringLiteral("A10"),
        QStringLiteral("a0100"),  QStringLiteral("Ab"),      QStringLiteral("ab"),
        QStringLiteral("b"),      QStringLiteral("x9y"),     QStringLiteral("x10"),
        QStringLiteral("Яблоко"), QStringLiteral("яблоко2"), QStringLiteral("ЯБЛОКО10")};
    for (const QString &name : expected)
        disc.folder(QStringLiteral("sorted/") + name);
    tree.createRoot(roots);
    QTreeWidgetItem *sorted = childNamed(desktopItem(), QStringLiteral("sorted"));
    sorted->setExpanded(true);
    EXPECT_EQ(childTexts(sorted), expected);
}

TEST_F(FolderTreeTest, HomeFolderStandsBelowTheDesktopUnlessItIsTheDesktop)
{
    // disc.folder returns the path it made, so home is Beta itself. Beta is expected as the
    // desktop's first child, ahead of the computer.
    roots.home = disc.folder(QStringLiteral("Beta"));
    tree.createRoot(roots);
    EXPECT_EQ(childTexts(desktopItem()).first(), QStringLiteral("Beta"));
    EXPECT_EQ(FolderTree::itemFolder(desktopItem()->child(0)), roots.home);

    // When home equals the desktop, no separate home entry is added and the computer is first
    // again. The second createRoot on the same tree must leave the new root as the first top-level
    // item.
    roots.home = roots.desktop;
    tree.createRoot(roots);
    EXPECT_EQ(childTexts(desktopItem()).first(), QStringLiteral("Компьютер"));
}

TEST_F(FolderTreeTest, TheComputerHasNoFolderAndListsTheVolumes)
{
    tree.createRoot(roots);
    QTreeWidgetItem *computer = childNamed(desktopItem(), QStringLiteral("Компьютер"));
    ASSERT_NE(computer, nullptr);
    tree.selectItem(computer);
    // For the computer, selectedPath gives its displayed name instead of a path, and
    // selectedIsFolder is false. Callers check the latter before using the path.
    EXPECT_EQ(tree.selectedPath(), QStringLiteral("Компьютер"));
    EXPECT_FALSE(tree.selectedIsFolder());
    computer->setExpanded(true);
    // Relies on the machine listing at least one volume under the computer.
    ASSERT_GT(computer->childCount(), 0);
    tree.selectItem(computer->child(0));
    EXPECT_TRUE(tree.selectedIsFolder());
    EXPECT_TRUE(QFileInfo(tree.selectedPath()).isDir());
}

TEST_F(FolderTreeTest, LeftClicksReportChangeThenClickAndRightClicksNothing)
{
    tree.createRoot(roots);
    show();
    QTreeWidgetItem *alpha = childNamed(desktopItem(), QStringLiteral("alpha"));
    QTreeWidgetItem *beta = childNamed(desktopItem(), QStringLiteral("Beta"));
    // Created after createRoot, so the start-up change is not in the log.
    Events events(tree);

    click(tree, centreOf(tree, alpha));
    // A left click on a different folder reports the change first, then the click.
    EXPECT_EQ(events.log, QStringLiteral("CK"));
    EXPECT_EQ(tree.selectedPath(), disc.path(QStringLiteral("alpha")));

    // The same folder again, then an empty spot below the items: a click each, no change.
    click(tree, centreOf(tree, alpha));
    // With six rows in a 400-pixel-tall tree, a point 5 pixels above the viewport's bottom lies
    // below every item.
    click(tree, QPoint(10, tree.viewport()->height() - 5));
    // Both clicks add only K: a click on the same item or on an empty spot is still reported, and
    // the current item stays alpha.
    EXPECT_EQ(events.log, QStringLiteral("CKKK"));
    EXPECT_EQ(tree.currentItem(), alpha);

    // Ctrl with a click does not take the selection away.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(tree, alpha));
    EXPECT_TRUE(alpha->isSelected());

    events.log.clear();
    tree.clearFocus();
    click(tree, centreOf(tree, beta), Qt::RightButton);
    click(tree, centreOf(tree, beta), Qt::MiddleButton);
    QTest::mouseDClick(tree.viewport(), Qt::MiddleButton, {}, centreOf(tree, beta));
    // Right clicks, middle clicks and a middle double-click emit nothing and leave the selection
    // where the left click put it.
    EXPECT_EQ(events.log, QString());
    EXPECT_EQ(tree.currentItem(), alpha);
    EXPECT_TRUE(alpha->isSelected());
    EXPECT_FALSE(beta->isSelected());
}

TEST_F(FolderTreeTest, CollapsingTheBranchOfTheSelectionSelectsTheCollapsedFolder)
{
    tree.createRoot(roots);
    show();
    QTreeWidgetItem *beta = childNamed(desktopItem(), QStringLiteral("Beta"));
    beta->setExpanded(true);
    QTreeWidgetItem *inner = childNamed(beta, QStringLiteral("Inner"));
    ASSERT_NE(inner, nullptr);
    // Inner is selected by a real click before the log starts, so the log holds only what the
    // collapse causes.
    click(tree, centreOf(tree, inner));
    Events events(tree);

    // Collapsing Beta hides the selected Inner. The tree moves the selection up to the collapsed
    // folder and reports it as one change.
    beta->setExpanded(false);
    EXPECT_EQ(tree.currentItem(), beta);
    EXPECT_EQ(tree.selectedPath(), disc.path(QStringLiteral("Beta")));
    EXPECT_EQ(events.log, QStringLiteral("C"));

    // Collapsing a branch beside the selection moves nothing.
    QTreeWidgetItem *alpha = childNamed(desktopItem(), QStringLiteral("alpha"));
    alpha->setExpanded(true);
    alpha->setExpanded(false);
    EXPECT_EQ(tree.currentItem(), beta);
}

TEST_F(FolderTreeTest, KeysMoveTheSelectionWithAChange)
{
    tree.createRoot(roots);
    show();
    tree.setFocus();
    Events events(tree);
    // Down from the desktop moves to its first child, the computer here since home is unset, with
    // one change and no click.
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(events.log, QStringLiteral("C"));
    EXPECT_EQ(tree.currentItem(), desktopItem()->child(0));
}

TEST_F(FolderTreeTest, ComboFollowsTheTreeAndPickingSelectsInTheTree)
{
    FolderCombo combo;
    tree.createRoot(roots);
    // setTree is called after createRoot, and the combo starts by showing the tree's current
    // selection, the desktop.
    combo.setTree(&tree);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Рабочий стол"));

    QTreeWidgetItem *beta = childNamed(desktopItem(), QStringLiteral("Beta"));
    beta->setExpanded(true);
    tree.selectItem(beta->child(0));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Inner"));
    // The desktop, everything below it, and the chain down to the selection.
    const int inner = combo.findText(QStringLiteral("Inner"));
    // The chain entry for Inner sits right after its parent, Beta.
    EXPECT_EQ(combo.itemText(inner - 1), QStringLiteral("Beta"));
    EXPECT_GE(combo.findText(QStringLiteral("alpha")), 0);
    // The hidden folder is left out of the combo as it is left out of the tree.
    EXPECT_EQ(combo.findText(QStringLiteral(".hidden")), -1);
    // The drop-down shows at most eight rows before it scrolls.
    EXPECT_EQ(combo.maxVisibleItems(), 8);

    // A pick in the combo selects that folder in the tree, with the change reported.
    Events events(tree);
    const int alpha = combo.findText(QStringLiteral("alpha"));
    // setCurrentIndex does not emit activated, so the pick is completed by emitting it by hand, as
    // a user's choice would.
    combo.setCurrentIndex(alpha);
    emit combo.activated(alpha);
    EXPECT_EQ(events.log, QStringLiteral("C"));
    EXPECT_EQ(tree.selectedPath(), disc.path(QStringLiteral("alpha")));
    EXPECT_EQ(combo.currentText(), QStringLiteral("alpha"));
}

TEST_F(FolderTreeTest, ComboHoldsTheDesktopTheVolumesAndTheChainDownToTheSelection)
{
    disc.folder(QStringLiteral("Beta/Inner/Deep"));
    FolderCombo combo;
    tree.createRoot(roots);
    combo.setTree(&tree);
    QTreeWidgetItem *computer = childNamed(desktopItem(), QStringLiteral("Компьютер"));
    computer->setExpanded(true);
    QStringList volumes;
    for (int i = 0; i < computer->childCount(); ++i)
        volumes.append(QStringLiteral("    ") + computer->child(i)->text(0));
    // Builds the full expected list. The desktop is at level 0; the computer and the desktop's
    // folders are at level 1 with two spaces; the volumes are at level 2 with four. The
    // selection's chain is spliced in right after Beta.
    const auto around = [&](const QStringList &afterBeta) {
        return QStringList{QStringLiteral("Рабочий стол"), QStringLiteral("  Компьютер")} +
               volumes + QStringList{QStringLiteral("  alpha"), QStringLiteral("  Beta")} +
               afterBeta + QStringList{QStringLiteral("  Folder9"), QStringLiteral("  Folder10")};
    };

    struct Move
    {
        QString select; // below the desktop; empty for the desktop itself
        // The entries expected between Beta and Folder9, already indented.
        QStringList chain;
        // The text the combo should show as current.
        QString current;
    };
    // The moves go deep, up, sideways, back down and up again, so the chain must both grow and
    // shrink. For example, going from Beta/Inner/Deep to Beta/Inner removes the Deep entry and
    // keeps Inner.
    const Move moves[] = {
        {QString(), {}, QStringLiteral("Рабочий стол")},
        {QStringLiteral("Beta/Inner/Deep"),
         {QStringLiteral("    Inner"), QStringLiteral("      Deep")},
         QStringLiteral("Deep")},
        {QStringLiteral("Beta/Inner"), {QStringLiteral("    Inner")}, QStringLiteral("Inner")},
        {QStringLiteral("Folder10"), {}, QStringLiteral("Folder10")},
        {QStringLiteral("Beta/Inner/Deep"),
         {QStringLiteral("    Inner"), QStringLiteral("      Deep")},
         QStringLiteral("Deep")},
        {QStringLiteral("Beta"), {}, QStringLiteral("Beta")},
    };
    for (const Move &move : moves) {
        QTreeWidgetItem *target = desktopItem();
        // Expands each folder on the way so that the next part is listed. SkipEmptyParts turns the
        // empty desktop path into no parts, which leaves target at the desktop.
        for (const QString &part : move.select.split(u'/', Qt::SkipEmptyParts)) {
            // A missing part leaves target null; the loop stops, and the assertion below names the
            // path that failed.
            if (target == nullptr)
                break;
            target->setExpanded(true);
            target = childNamed(target, part);
        }
        ASSERT_NE(target, nullptr) << move.select.toStdString();
        tree.selectItem(target);
        EXPECT_EQ(comboEntries(combo), around(move.chain)) << move.select.toStdString();
        EXPECT_EQ(combo.currentText(), move.current) << move.select.toStdString();
    }

    // Below a volume the chain stands right after that volume.
    QTreeWidgetItem *volume = computer->child(0);
    volume->setExpanded(true);
    // The first volume may have no sub-folders on this machine, in which case this part checks
    // nothing.
    if (volume->childCount() > 0) {
        tree.selectItem(volume->child(0));
        const QStringList entries = comboEntries(combo);
        // Volumes are at level 2, so a folder below one is at level 3, with six spaces, and must
        // be the very next row.
        const qsizetype at = entries.indexOf(QStringLiteral("    ") + volume->text(0));
        ASSERT_GE(at, 0);
        EXPECT_EQ(entries.value(at + 1), QStringLiteral("      ") + volume->child(0)->text(0));
        EXPECT_EQ(combo.currentIndex(), at + 1);
    }
}

TEST_F(FolderTreeTest, AMoveOfTheSelectionChangesOnlyTheComboEntriesOfTheChain)
{
    // 300 extra desktop folders make the combo long, so rebuilding it on every move would show up
    // as many inserted and removed rows.
    for (int i = 0; i < 300; ++i)
        disc.folder(QStringLiteral("many%1").arg(i));
    FolderCombo combo;
    tree.createRoot(roots);
    combo.setTree(&tree);
    QTreeWidgetItem *beta = childNamed(desktopItem(), QStringLiteral("Beta"));
    QTreeWidgetItem *folder9 = childNamed(desktopItem(), QStringLiteral("Folder9"));
    beta->setExpanded(true);
    QSignalSpy inserted(combo.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(combo.model(), &QAbstractItemModel::rowsRemoved);
    // rowsInserted and rowsRemoved carry the parent, the first row and the last row. Each signal
    // counts last − first + 1 rows, so first 4 and last 6 give 3.
    const auto rowsOf = [](const QSignalSpy &spy) {
        int rows = 0;
        for (const QList<QVariant> &signal : spy)
            rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        return rows;
    };

    tree.selectItem(folder9);
    tree.selectItem(childNamed(desktopItem(), QStringLiteral("many7")));
    // Folder9 and many7 are both desktop children with no chain below them, so moving between them
    // leaves the list untouched.
    EXPECT_EQ(rowsOf(inserted) + rowsOf(removed), 0);
    tree.selectItem(childNamed(beta, QStringLiteral("Inner")));
    tree.selectItem(folder9);
    // Selecting Inner inserts its one chain row, and going back to Folder9 removes it: one row
    // each way.
    EXPECT_EQ(rowsOf(inserted), 1);
    EXPECT_EQ(rowsOf(removed), 1);
}

TEST_F(FolderTreeTest, ComboPicksTheFolderOfEachEntryAroundTheChain)
{
    FolderCombo combo;
    tree.createRoot(roots);
    combo.setTree(&tree);
    QTreeWidgetItem *beta = childNamed(desktopItem(), QStringLiteral("Beta"));
    beta->setExpanded(true);
    for (const QString &pick : {QStringLiteral("Folder10"), QStringLiteral("alpha"),
                                QStringLiteral("Inner"), QStringLiteral("Beta")}) {
        // Inner is reselected before each pick, so every pick starts from the same list with
        // Inner's chain present.
        tree.selectItem(childNamed(beta, QStringLiteral("Inner")));
        const int index = combo.findText(pick);
        ASSERT_GE(index, 0) << pick.toStdString();
        // The picks fall outside the chain (Folder10, alpha), on the chain itself (Inner) and on
        // its parent (Beta).
        emit combo.activated(index);
        EXPECT_EQ(tree.currentItem()->text(0), pick);
        EXPECT_EQ(combo.currentText(), pick);
    }

    // A folder that comes to the desktop while it is selected comes to the list too.
    tree.selectItem(desktopItem());
    disc.folder(QStringLiteral("gamma"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return combo.findText(QStringLiteral("gamma")) >= 0; }, 5000));
    const int gamma = combo.findText(QStringLiteral("gamma"));
    emit combo.activated(gamma);
    EXPECT_EQ(tree.selectedPath(), disc.path(QStringLiteral("gamma")));
}

TEST_F(FolderTreeTest, ANewNameInTheSelectedFolderReselectsIt)
{
    disc.file(QStringLiteral("alpha/existing.txt"), "old");
    disc.folder(QStringLiteral("alpha/sub"));
    tree.createRoot(roots);
    QTreeWidgetItem *alpha = childNamed(desktopItem(), QStringLiteral("alpha"));
    tree.selectItem(alpha);
    alpha->setExpanded(true);
    // The spy starts after the selection and the expansion, so the count holds only changes caused
    // by the disc edits below.
    QSignalSpy changes(&tree, &FolderTree::folderChanged);

    // A rewrite, through a temporary name or in place, and a change in a sub-folder are no
    // change of the folder's names.
    disc.file(QStringLiteral("alpha/existing.txt.tmp"), "new");
    QFile::remove(disc.path(QStringLiteral("alpha/existing.txt")));
    QFile::rename(disc.path(QStringLiteral("alpha/existing.txt.tmp")),
                  disc.path(QStringLiteral("alpha/existing.txt")));
    disc.file(QStringLiteral("alpha/existing.txt"), "newer");
    disc.file(QStringLiteral("alpha/sub/inside.txt"));
    // A fixed 300 ms pause gives any change time to arrive; none must.
    QTest::qWait(300);
    EXPECT_EQ(changes.count(), 0);

    disc.folder(QStringLiteral("alpha/created"));
    // A new sub-folder changes the folder's names. The tree reloads alpha, keeps it current and
    // lists created before sub.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; }, 5000));
    EXPECT_EQ(tree.currentItem(), alpha);
    EXPECT_EQ(childTexts(alpha), (QStringList{QStringLiteral("created"), QStringLiteral("sub")}));

    // The watch stays on the folder after a reload, and moves with the selection.
    QFile::rename(disc.path(QStringLiteral("alpha/existing.txt")),
                  disc.path(QStringLiteral("alpha/renamed.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() == 2; }, 5000));
    // Moving the selection to Beta takes the watch off alpha, so a new file there reports nothing.
    tree.selectItem(childNamed(desktopItem(), QStringLiteral("Beta")));
    changes.clear();
    disc.file(QStringLiteral("alpha/another.txt"));
    QTest::qWait(300);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(FolderTreeTest, ARenameAmongNamesThatReadAlikeStillReloads)
{
    // Names that are not valid UTF-8 read alike: the watch must still see one of them go.
    const QByteArray folder = QFile::encodeName(disc.folder(QStringLiteral("alpha")));
    const auto create = [&](const char *name) {
        // The raw open takes the byte name as given, without Qt's name conversion, so exactly
        // those bytes land on disc.
        const int fd = ::open((folder + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    };
    create("\xfe");
    create("\xff");
    tree.createRoot(roots);
    tree.selectItem(childNamed(desktopItem(), QStringLiteral("alpha")));
    QSignalSpy changes(&tree, &FolderTree::folderChanged);

    // One of the two raw names goes and the other stays, yet exactly one change must arrive.
    ASSERT_EQ(::rename((folder + "/\xff").constData(), (folder + "/y").constData()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; }, 5000));
}

TEST_F(FolderTreeTest, FolderDialogConfirmsOnlyARealFolder)
{
    // The dialog builds its own tree from roots, so the fixture's tree plays no part here. The
    // dialog starts on the desktop, a real folder, with OK enabled.
    platform::FolderDialog dialog(nullptr, QStringLiteral("Куда копировать?"), roots);
    auto *tree = dialog.findChild<FolderTree *>();
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(dialog.findChild<QLabel *>()->text(), QStringLiteral("Куда копировать?"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(dialog.chosenFolder(), roots.desktop);
    EXPECT_TRUE(ok->isEnabled());

    QTreeWidgetItem *root = tree->topLevelItem(0);
    tree->selectItem(childNamed(root, QStringLiteral("Компьютер")));
    // The computer is not a folder, so OK is disabled and chosenFolder is empty.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.chosenFolder(), std::nullopt);
    // accept() is called directly, not through the disabled button; the dialog still refuses, and
    // the result is Rejected.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    tree->selectItem(childNamed(root, QStringLiteral("Beta")));
    EXPECT_EQ(dialog.chosenFolder(), disc.path(QStringLiteral("Beta")));
    // A folder removed while the dialog is open cannot be confirmed.
    QDir(disc.path(QStringLiteral("Beta"))).removeRecursively();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    tree->selectItem(childNamed(root, QStringLiteral("alpha")));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FolderTreeTest, FolderDialogGivesTheRootWithItsSlash)
{
    platform::FolderDialog dialog(nullptr, QString(), roots);
    auto *tree = dialog.findChild<FolderTree *>();
    QTreeWidgetItem *computer = childNamed(tree->topLevelItem(0), QStringLiteral("Компьютер"));
    computer->setExpanded(true);
    QTreeWidgetItem *root = nullptr;
    for (int i = 0; i < computer->childCount(); ++i) {
        // itemFolder of a volume item gives its mount path. The volume on / is picked, and the
        // test is skipped where none is listed.
        if (FolderTree::itemFolder(computer->child(i)) == QStringLiteral("/"))
            root = computer->child(i);
    }
    if (root == nullptr)
        GTEST_SKIP() << "no volume mounted on /";
    tree->selectItem(root);
    // The result is exactly "/", the one path whose trailing slash is its whole name.
    EXPECT_EQ(dialog.chosenFolder(), QStringLiteral("/"));
}

TEST_F(FolderTreeTest, FolderDialogButtonsTakeEnter)
{
    struct Case
    {
        QDialogButtonBox::StandardButton button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int result;
    } cases[] = {
        {QDialogButtonBox::Cancel, Qt::Key_Return, Qt::NoModifier, QDialog::Rejected},
        {QDialogButtonBox::Cancel, Qt::Key_Enter, Qt::KeypadModifier, QDialog::Rejected},
        {QDialogButtonBox::Ok, Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
    };
    // Each case builds a fresh dialog, so one case's result cannot carry into the next.
    for (const Case &c : cases) {
        platform::FolderDialog dialog(nullptr, QString(), roots);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *button = dialog.findChild<QDialogButtonBox *>()->button(c.button);
        // Focus is put on the button. Return, or keypad Enter with KeypadModifier, must act on
        // that button, so Cancel with Return rejects.
        button->setFocus();
        QTest::keyClick(button, c.key, c.modifiers);
        // finished fires exactly once per case, which shows that the key closed the dialog.
        ASSERT_EQ(finished.count(), 1) << c.button;
        EXPECT_EQ(dialog.result(), c.result) << c.button;
    }
}
