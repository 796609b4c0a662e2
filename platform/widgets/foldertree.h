#pragma once

#include "platform/system/files.h"

#include <QComboBox>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>
#include <memory>
#include <vector>

class QFileIconProvider;
class QStandardItem;

namespace platform {

// Where the folder tree starts. The desktop item stands for the desktop folder; the home folder
// is listed below it beside the desktop's own folders and the computer (the mounted volumes).
struct FolderRoots
{
    QString desktop; // the desktop's folder on disk
    QString home;    // empty: no home item

    // The user's desktop (the home folder when there is no desktop folder) and home folder.
    static FolderRoots standard();
};

// The desktop's tree of folders: the desktop as the only top-level item, folders only, each
// item's sub-folders listed when it is first expanded.
//
// folderChanged() comes at once after every move of the selection, whatever moved it;
// folderClicked() after every left click pressed and released within the tree, on an item, an
// expand button or an empty spot. A click that moves the selection gives folderChanged() first.
// A right click changes nothing but the keyboard focus.
//
// The selected folder is watched: when the set of names directly in it has changed, its item
// is rebuilt and selected again, which gives folderChanged().
class FolderTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit FolderTree(QWidget *parent = nullptr);
    ~FolderTree() override;

    // Creates the desktop item, expands it one level and selects it (folderChanged() follows).
    void createRoot(const FolderRoots &roots);

    // The path of the selected item: a folder's full path; for the desktop, the desktop folder;
    // for the computer, its display name; empty while nothing is selected.
    QString selectedPath() const;
    // Whether the selected item is a folder on disk: not the computer, not an empty selection,
    // and its path leads to a folder (a name that is not valid UTF-8 cannot be given back).
    bool selectedIsFolder() const;

    // Selects the item, expanding the items above it.
    void selectItem(QTreeWidgetItem *item);
    // The folder item of this full path among the items listed so far, or nullptr.
    QTreeWidgetItem *findFolderItem(const QString &path) const;

    // Lists an item's sub-folders (the computer's volumes) unless that has been done already.
    void ensurePopulated(QTreeWidgetItem *item);

    // A handle on an item that turns invalid when the item is removed, and the item back.
    QPersistentModelIndex persistentIndex(QTreeWidgetItem *item) const;
    QTreeWidgetItem *itemAt(const QPersistentModelIndex &index) const;
    using QTreeWidget::itemFromIndex;

    // The entries of the selected folder (listFolder's), read when the selection last moved to
    // it or the watch last found its names changed, so just before each folderChanged(): the
    // listing that change is about. Empty for an item without a folder on disk and for a folder
    // that cannot be read.
    const std::vector<FolderEntry> &selectedEntries() const;

    // The display names of the two items that have no folder name of their own.
    static QString desktopDisplayName();
    static QString computerDisplayName();

    // For the combo: whether an item stands for the computer, and the folder of an item (the
    // empty text for the computer).
    static bool isComputerItem(const QTreeWidgetItem *item);
    static QString itemFolder(const QTreeWidgetItem *item);

signals:
    void folderChanged();
    void folderClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    // Lists an item's children; a folder's are taken from listing, or read now without one.
    void populate(QTreeWidgetItem *item, const std::vector<FolderEntry> *listing);
    void addFolderChildren(QTreeWidgetItem *item, const std::vector<FolderEntry> *listing);
    std::unique_ptr<QTreeWidgetItem> makeItem(const QString &text, const QString &folder,
                                              int kind) const;
    QTreeWidgetItem *addItem(QTreeWidgetItem *parent, const QString &text, const QString &folder,
                             int kind);
    void onCurrentItemChanged(QTreeWidgetItem *current);
    void watchSelected();
    void onDirectoryChanged(const QString &path);

    FolderRoots m_roots;
    std::unique_ptr<QFileIconProvider> m_icons;
    QIcon m_folderIcon;
    QFileSystemWatcher m_watcher;
    QString m_watchedFolder;
    std::vector<FolderEntry> m_selectedEntries;
    bool m_leftPressed = false;
};

// The folder combo paired with a tree: it shows the tree's selected folder, and picking an entry
// selects that folder in the tree. Its list holds the desktop, the items below it, the computer's
// volumes and the chain of folders down to the selected one.
class FolderCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit FolderCombo(QWidget *parent = nullptr);
    ~FolderCombo() override;

    void setTree(FolderTree *tree);

private:
    // Whether the list holds every child of the item: the desktop's and the computer's.
    static bool holdsAllChildren(const QTreeWidgetItem *item);
    static std::unique_ptr<QStandardItem> makeEntry(const QTreeWidgetItem *item, int level);
    void followSelection();
    void rebuild();
    void addLasting(QTreeWidgetItem *item, int level,
                    std::vector<std::unique_ptr<QStandardItem>> &made);
    void onActivated(int index);

    FolderTree *m_tree = nullptr;
    // The entries that stay while the selection moves (the desktop, its children, the
    // volumes), in their order; the chain's entries stand from m_chainRow between them.
    std::vector<QTreeWidgetItem *> m_lasting;
    std::vector<QPersistentModelIndex> m_chain;
    int m_chainRow = 0;
    // The tree's items that m_lasting names may have changed: the list must be built anew.
    bool m_stale = true;
};

} // namespace platform
