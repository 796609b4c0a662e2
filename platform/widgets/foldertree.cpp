#include "platform/widgets/foldertree.h"

#include "platform/system/files.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <algorithm>
#include <string>
#include <utility>

namespace platform {

namespace {

enum ItemKind
{
    DesktopItem,
    FolderItem,
    HomeItem,
    ComputerItem,
    VolumeItem
};

constexpr int kFolderRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kPopulatedRole = Qt::UserRole + 2;
constexpr int kLevelRole = Qt::UserRole + 3;

constexpr int kIndentation = 19;
constexpr int kComboIndentation = 10;
constexpr int kComboVisibleLines = 8;

int kindOf(const QTreeWidgetItem *item)
{
    return item->data(0, kKindRole).toInt();
}

// A unit of a name with its letter case folded; the common letters of ASCII take no table.
char16_t foldedUnit(QChar unit)
{
    const char16_t code = unit.unicode();
    if (code < 0x80)
        return code >= u'A' && code <= u'Z' ? static_cast<char16_t>(code + (u'a' - u'A')) : code;
    return unit.toCaseFolded().unicode();
}

// A key whose plain order is the order in which a person sorts names: letter case ignored, and
// runs of digits by their value, so that "Folder9" comes before "Folder10". A run of digits
// becomes "0" (a digit against any other character, as in the name), the count of its digits
// without leading zeros, then those digits: two runs compare by their values, and runs that differ
// only in leading zeros compare equal.
std::u16string naturalKey(QStringView name)
{
    std::u16string key;
    key.reserve(static_cast<std::size_t>(name.size()) + 2);
    qsizetype i = 0;
    while (i < name.size()) {
        if (!name[i].isDigit()) {
            key.push_back(foldedUnit(name[i]));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < name.size() && name[end].isDigit())
            ++end;
        while (i + 1 < end && name[i] == u'0')
            ++i;
        key.push_back(u'0');
        key.push_back(static_cast<char16_t>(end - i));
        for (; i < end; ++i)
            key.push_back(name[i].unicode());
    }
    return key;
}

// Sorts names as a person does (naturalKey); names equal but for letter case still get a fixed
// order. Each name's key is made once, not at each of the many comparisons of a large folder.
void sortNaturally(QStringList &names)
{
    std::vector<std::pair<std::u16string, QString>> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (const QString &name : std::as_const(names))
        keyed.emplace_back(naturalKey(name), name);
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (const auto &[key, name] : keyed)
        names.append(name);
}

QSet<QString> namesOf(const std::vector<FolderEntry> &entries)
{
    QSet<QString> names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (const FolderEntry &entry : entries)
        names.insert(entry.name);
    return names;
}

// Whether two listings of one folder hold the same names. A name more or less is seen from the
// counts alone; names that are not valid UTF-8 may read alike, so the sets are compared whole.
bool sameNames(const std::vector<FolderEntry> &a, const std::vector<FolderEntry> &b)
{
    return a.size() == b.size() && namesOf(a) == namesOf(b);
}

// Indents each entry of the combo's list by its depth below the desktop.
class LevelDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() +
                              index.data(kLevelRole).toInt() * kComboIndentation);
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(kLevelRole).toInt() * kComboIndentation;
        return size;
    }
};

} // namespace

FolderRoots FolderRoots::standard()
{
    FolderRoots roots;
    roots.home = QDir::homePath();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    roots.desktop = !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : roots.home;
    return roots;
}

FolderTree::FolderTree(QWidget *parent)
    : QTreeWidget(parent), m_icons(std::make_unique<QFileIconProvider>()),
      m_folderIcon(m_icons->icon(QAbstractFileIconProvider::Folder))
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(kIndentation);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUniformRowHeights(true);
    setBackgroundRole(QPalette::Base);

    connect(this, &QTreeWidget::itemExpanded, this, &FolderTree::ensurePopulated);
    // A folder hidden by collapsing the branch above it cannot stay the selection: the
    // collapsed folder takes its place, which loads it.
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *collapsed) {
        for (QTreeWidgetItem *item = currentItem(); item != nullptr; item = item->parent()) {
            if (item->parent() == collapsed) {
                setCurrentItem(collapsed);
                return;
            }
        }
    });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentItemChanged(current); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &FolderTree::onDirectoryChanged);
}

FolderTree::~FolderTree() = default;

QString FolderTree::desktopDisplayName()
{
    return QStringLiteral("Рабочий стол");
}

QString FolderTree::computerDisplayName()
{
    return QStringLiteral("Компьютер");
}

bool FolderTree::isComputerItem(const QTreeWidgetItem *item)
{
    return item != nullptr && kindOf(item) == ComputerItem;
}

QString FolderTree::itemFolder(const QTreeWidgetItem *item)
{
    return item == nullptr ? QString() : item->data(0, kFolderRole).toString();
}

void FolderTree::createRoot(const FolderRoots &roots)
{
    m_roots = roots;
    clear();
    QTreeWidgetItem *root = addItem(nullptr, desktopDisplayName(), roots.desktop, DesktopItem);
    root->setIcon(0, m_icons->icon(QAbstractFileIconProvider::Desktop));
    ensurePopulated(root);
    root->setExpanded(true);
    setCurrentItem(root);
}

std::unique_ptr<QTreeWidgetItem> FolderTree::makeItem(const QString &text, const QString &folder,
                                                      int kind) const
{
    auto item = std::make_unique<QTreeWidgetItem>();
    item->setText(0, text);
    item->setData(0, kFolderRole, folder);
    item->setData(0, kKindRole, kind);
    item->setData(0, kPopulatedRole, false);
    // Every item first shows an expand arrow: whether a folder has sub-folders is found out when
    // it is first expanded, and the arrow goes if it has none. Opening every child of a large
    // folder to decide its arrow would take many times as long as listing the folder.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    switch (kind) {
    case FolderItem:
        item->setIcon(0, m_folderIcon);
        break;
    case HomeItem:
        item->setIcon(0, m_icons->icon(QFileInfo(folder)));
        break;
    case ComputerItem:
        item->setIcon(0, m_icons->icon(QAbstractFileIconProvider::Computer));
        break;
    case VolumeItem:
        item->setIcon(0, m_icons->icon(QAbstractFileIconProvider::Drive));
        break;
    default:
        break;
    }
    return item;
}

QTreeWidgetItem *FolderTree::addItem(QTreeWidgetItem *parent, const QString &text,
                                     const QString &folder, int kind)
{
    std::unique_ptr<QTreeWidgetItem> item = makeItem(text, folder, kind);
    // The parent (or the tree, for the top level) owns the item from here on.
    if (parent != nullptr)
        parent->addChild(item.get());
    else
        addTopLevelItem(item.get());
    return item.release();
}

void FolderTree::ensurePopulated(QTreeWidgetItem *item)
{
    if (item != nullptr && !item->data(0, kPopulatedRole).toBool())
        populate(item, nullptr);
}

void FolderTree::populate(QTreeWidgetItem *item, const std::vector<FolderEntry> *listing)
{
    item->setData(0, kPopulatedRole, true);
    switch (kindOf(item)) {
    case DesktopItem:
        if (!m_roots.home.isEmpty() &&
            QDir::cleanPath(m_roots.home) != QDir::cleanPath(m_roots.desktop)) {
            const QString name = QFileInfo(QDir::cleanPath(m_roots.home)).fileName();
            addItem(item, name.isEmpty() ? m_roots.home : name, QDir::cleanPath(m_roots.home),
                    HomeItem);
        }
        addItem(item, computerDisplayName(), QString(), ComputerItem);
        addFolderChildren(item, listing);
        break;
    case ComputerItem: {
        QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
        std::sort(volumes.begin(), volumes.end(), [](const QStorageInfo &a, const QStorageInfo &b) {
            return a.rootPath() < b.rootPath();
        });
        QSet<QString> seen;
        for (const QStorageInfo &volume : volumes) {
            const QString root = volume.rootPath();
            if (!volume.isValid() || !volume.isReady() || seen.contains(root) ||
                !QFileInfo(root).isDir())
                continue;
            seen.insert(root);
            const QString name = volume.name();
            addItem(item, name.isEmpty() ? root : QStringLiteral("%1 (%2)").arg(name, root), root,
                    VolumeItem);
        }
        break;
    }
    default:
        addFolderChildren(item, listing);
        break;
    }
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderTree::addFolderChildren(QTreeWidgetItem *item, const std::vector<FolderEntry> *listing)
{
    const QString folder = itemFolder(item);
    std::vector<FolderEntry> entries;
    if (listing == nullptr) {
        if (folder.isEmpty())
            return;
        Result<std::vector<FolderEntry>> read = listFolder(folder);
        if (!read)
            return;
        entries = std::move(read).value();
        listing = &entries;
    }
    // Hidden and system folders stay out of sight, as in the desktop's own file browser.
    QStringList names;
    for (const FolderEntry &entry : *listing) {
        if (entry.isFolder && !entry.hidden && !entry.system)
            names.append(entry.name);
    }
    sortNaturally(names);
    // The children go into the tree in one step: a folder of many thousand sub-folders is then
    // laid out once, not once for each of them.
    const QString prefix = AddSlash(folder);
    std::vector<std::unique_ptr<QTreeWidgetItem>> made;
    made.reserve(static_cast<std::size_t>(names.size()));
    for (const QString &name : names)
        made.push_back(makeItem(name, prefix + name, FolderItem));
    QList<QTreeWidgetItem *> children;
    children.reserve(static_cast<qsizetype>(made.size()));
    for (const std::unique_ptr<QTreeWidgetItem> &child : made)
        children.append(child.get());
    item->addChildren(children);
    // The item owns its children from here on.
    for (std::unique_ptr<QTreeWidgetItem> &child : made)
        child.release();
}

QString FolderTree::selectedPath() const
{
    const QTreeWidgetItem *item = currentItem();
    if (item == nullptr)
        return {};
    if (kindOf(item) == ComputerItem)
        return computerDisplayName();
    return itemFolder(item);
}

bool FolderTree::selectedIsFolder() const
{
    const QTreeWidgetItem *item = currentItem();
    if (item == nullptr || kindOf(item) == ComputerItem)
        return false;
    // A name that is not valid UTF-8 (a disc's Windows-1251 name) is listed with replacement
    // characters, and the path made of it leads nowhere.
    const QString folder = itemFolder(item);
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

void FolderTree::selectItem(QTreeWidgetItem *item)
{
    if (item == nullptr)
        return;
    for (QTreeWidgetItem *above = item->parent(); above != nullptr; above = above->parent())
        above->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
}

QPersistentModelIndex FolderTree::persistentIndex(QTreeWidgetItem *item) const
{
    return QPersistentModelIndex(indexFromItem(item));
}

QTreeWidgetItem *FolderTree::itemAt(const QPersistentModelIndex &index) const
{
    return index.isValid() ? itemFromIndex(index) : nullptr;
}

QTreeWidgetItem *FolderTree::findFolderItem(const QString &path) const
{
    const QString wanted = QDir::cleanPath(path);
    // Breadth first, so a folder reached by a shorter way through the tree is found first.
    std::vector<QTreeWidgetItem *> level;
    for (int i = 0; i < topLevelItemCount(); ++i)
        level.push_back(topLevelItem(i));
    while (!level.empty()) {
        std::vector<QTreeWidgetItem *> next;
        for (QTreeWidgetItem *item : level) {
            const QString folder = itemFolder(item);
            if (!folder.isEmpty() && QDir::cleanPath(folder) == wanted)
                return item;
            for (int i = 0; i < item->childCount(); ++i)
                next.push_back(item->child(i));
        }
        level = std::move(next);
    }
    return nullptr;
}

void FolderTree::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Only the left button selects. The right one has no context menu to show, so the
        // clicked folder never becomes the selection; it only takes the focus.
        if (event->button() == Qt::RightButton)
            setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_leftPressed = viewport()->rect().contains(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
}

void FolderTree::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_leftPressed) {
        m_leftPressed = false;
        if (viewport()->rect().contains(event->position().toPoint()))
            emit folderClicked();
    }
}

void FolderTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_leftPressed = viewport()->rect().contains(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
}

QItemSelectionModel::SelectionFlags FolderTree::selectionCommand(const QModelIndex &index,
                                                                 const QEvent *event) const
{
    // One folder is always selected: neither an empty spot nor Ctrl with a click takes the
    // selection away.
    const QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    if (!index.isValid() || command.testFlag(QItemSelectionModel::Deselect))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void FolderTree::onCurrentItemChanged(QTreeWidgetItem *current)
{
    if (current != nullptr && !current->isSelected())
        selectionModel()->select(indexFromItem(current), QItemSelectionModel::ClearAndSelect);
    watchSelected();
    emit folderChanged();
}

const std::vector<FolderEntry> &FolderTree::selectedEntries() const
{
    return m_selectedEntries;
}

void FolderTree::watchSelected()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_watchedFolder.clear();
    m_selectedEntries.clear();
    if (!selectedIsFolder())
        return;
    const QString folder = itemFolder(currentItem());
    // The watch first, so that no change made after the listing goes unnoticed.
    if (m_watcher.addPath(folder))
        m_watchedFolder = folder;
    m_selectedEntries = listFolder(folder).valueOr({});
}

void FolderTree::onDirectoryChanged(const QString &path)
{
    if (path != m_watchedFolder)
        return;
    // A folder moved away or deleted is no longer watched; one that now has its name is.
    if (!m_watcher.directories().contains(path))
        m_watcher.addPath(path);
    // The notice also comes for a file rewritten through a temporary name; only a changed set of
    // names is a change of the folder.
    std::vector<FolderEntry> entries = listFolder(path).valueOr({});
    if (sameNames(entries, m_selectedEntries))
        return;
    QTreeWidgetItem *item = currentItem();
    if (item == nullptr)
        return;
    m_selectedEntries = std::move(entries);
    if (item->data(0, kPopulatedRole).toBool()) {
        const QList<QTreeWidgetItem *> children = item->takeChildren();
        for (QTreeWidgetItem *child : children)
            std::unique_ptr<QTreeWidgetItem> removed(child);
        populate(item, &m_selectedEntries);
    }
    // The folder is selected again: the change is reported, with the listing just read.
    emit folderChanged();
}

FolderCombo::FolderCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(kComboVisibleLines);
    setItemDelegate(new LevelDelegate(this));
    connect(this, &QComboBox::activated, this, &FolderCombo::onActivated);
}

FolderCombo::~FolderCombo() = default;

void FolderCombo::setTree(FolderTree *tree)
{
    m_tree = tree;
    // The list holds the desktop's and the computer's children in full, as items of the tree:
    // once children come to either of those two or leave them, the list is built anew.
    const QAbstractItemModel *model = tree->model();
    const auto childrenChanged = [this](const QModelIndex &parent) {
        const QTreeWidgetItem *item = m_tree->itemFromIndex(parent);
        if (item == nullptr || holdsAllChildren(item))
            m_stale = true;
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, childrenChanged);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, childrenChanged);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_stale = true; });
    connect(tree, &FolderTree::folderChanged, this, &FolderCombo::followSelection);
    m_stale = true;
    followSelection();
}

bool FolderCombo::holdsAllChildren(const QTreeWidgetItem *item)
{
    return item->parent() == nullptr || FolderTree::isComputerItem(item);
}

std::unique_ptr<QStandardItem> FolderCombo::makeEntry(const QTreeWidgetItem *item, int level)
{
    auto entry = std::make_unique<QStandardItem>(item->icon(0), item->text(0));
    entry->setData(level, kLevelRole);
    return entry;
}

void FolderCombo::followSelection()
{
    if (m_tree == nullptr)
        return;
    if (m_stale)
        rebuild();
    // Below the lasting entries stands the chain down to the selection; only the chain changes
    // when the selection moves, so that a move costs the same on a desktop of any size.
    auto *entries = static_cast<QStandardItemModel *>(model());
    if (!m_chain.empty())
        entries->removeRows(m_chainRow, static_cast<int>(m_chain.size()));
    m_chain.clear();

    std::vector<QTreeWidgetItem *> chain;
    QTreeWidgetItem *anchor = m_tree->currentItem();
    while (anchor != nullptr && anchor->parent() != nullptr &&
           !holdsAllChildren(anchor->parent())) {
        chain.push_back(anchor);
        anchor = anchor->parent();
    }
    const auto found = std::find(m_lasting.begin(), m_lasting.end(), anchor);
    if (anchor == nullptr || found == m_lasting.end()) {
        m_chainRow = 0;
        setCurrentIndex(-1);
        return;
    }
    const auto anchorRow = static_cast<int>(found - m_lasting.begin());
    int level = 0;
    for (const QTreeWidgetItem *above = anchor->parent(); above != nullptr; above = above->parent())
        ++level;
    m_chainRow = anchorRow + 1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        entries->insertRow(m_chainRow + static_cast<int>(m_chain.size()),
                           makeEntry(*it, ++level).release());
        m_chain.push_back(m_tree->persistentIndex(*it));
    }
    setCurrentIndex(anchorRow + static_cast<int>(m_chain.size()));
}

void FolderCombo::rebuild()
{
    clear();
    m_lasting.clear();
    m_chain.clear();
    m_chainRow = 0;
    std::vector<std::unique_ptr<QStandardItem>> made;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        addLasting(m_tree->topLevelItem(i), 0, made);
    // One insertion for the whole list, however many folders the desktop holds.
    QList<QStandardItem *> rows;
    rows.reserve(static_cast<qsizetype>(made.size()));
    for (const std::unique_ptr<QStandardItem> &entry : made)
        rows.append(entry.get());
    static_cast<QStandardItemModel *>(model())->invisibleRootItem()->appendRows(rows);
    // The model owns the entries from here on.
    for (std::unique_ptr<QStandardItem> &entry : made)
        entry.release();
    // Listing the computer's volumes above reported new children of the computer.
    m_stale = false;
}

void FolderCombo::addLasting(QTreeWidgetItem *item, int level,
                             std::vector<std::unique_ptr<QStandardItem>> &made)
{
    made.push_back(makeEntry(item, level));
    m_lasting.push_back(item);
    if (!holdsAllChildren(item))
        return;
    m_tree->ensurePopulated(item);
    for (int i = 0; i < item->childCount(); ++i)
        addLasting(item->child(i), level + 1, made);
}

void FolderCombo::onActivated(int index)
{
    if (m_tree == nullptr || m_stale || index < 0)
        return;
    const auto row = static_cast<std::size_t>(index);
    const auto chainRow = static_cast<std::size_t>(m_chainRow);
    QTreeWidgetItem *item = nullptr;
    if (row < chainRow)
        item = m_lasting[row];
    else if (row < chainRow + m_chain.size())
        item = m_tree->itemAt(m_chain[row - chainRow]);
    else if (row - m_chain.size() < m_lasting.size())
        item = m_lasting[row - m_chain.size()];
    m_tree->selectItem(item);
}

} // namespace platform
