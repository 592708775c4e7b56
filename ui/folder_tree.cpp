#include "ui/folder_tree.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <numeric>
#include <optional>

#include "platform/folders.h"
#include "ui/feedback.h"
#include "ui/look.h"
#include "ui/selection.h"
#include "ui/shown_text.h"

namespace {

enum Kind { kFolder, kComputer };

// Qt gives paths with "/" on every platform; the tree keeps the platform's own form.
std::string nativeOf(const QString& path) { return text::toNative(QDir::toNativeSeparators(path)); }

QString shownNameOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

bool sameFolder(const QString& a, const QString& b) {
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return canonicalA.isEmpty() ? QDir::cleanPath(a) == QDir::cleanPath(b)
                                : canonicalA == QFileInfo(b).canonicalFilePath();
}

QCollator folderCollator() {
    // The C locale has no collation of its own and would put "Gamma 10" before
    // "Gamma 9"; file managers order names the same way in every language:
    // digits by value, case ignored.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

}  // namespace

// A folder's node. Its icon is the icon provider's for its path (on Windows the
// shell's own: drives, special folders, links), asked for when the node is
// first drawn: asking for every folder of a large listing would cost a
// look-up each. The top node and the computer have icons of their own, looked
// up the same way. Whether a folder holds folders is found out when its row is
// first shown: until then it has an expand button.
class FolderTree::Item : public QTreeWidgetItem {
public:
    // A node holds its text, its path (in the file system's own bytes) and its
    // kind itself: a listing makes thousands of them, and item data of Qt's
    // own would cost a value each.
    Item(QString text, std::string path, int kind, IconSource iconSource)
        : text_(std::move(text)), path_(std::move(path)), kind_(kind), iconSource_(iconSource) {}

    const std::string& path() const { return path_; }
    int kind() const { return kind_; }
    bool listed() const { return listed_; }
    void setListed() { listed_ = true; }

    QVariant data(int column, int role) const override {
        if (column != 0) return QTreeWidgetItem::data(column, role);
        if (role == Qt::DisplayRole || role == Qt::EditRole) return text_;
        if (role != Qt::DecorationRole) return QTreeWidgetItem::data(column, role);
        const auto* tree = static_cast<const FolderTree*>(treeWidget());
        if (!tree) return {};
        return open_ ? tree->openFolderIcon() : ownIcon(*tree);
    }

    // Only a folder that shows the plain folder icon has an open one.
    bool showsPlainFolder() const {
        const auto* tree = static_cast<const FolderTree*>(treeWidget());
        if (!tree || iconSource_ != IconSource::Path) return false;
        const QSize size = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
        return ownIcon(*tree).pixmap(size).toImage() == tree->folderIcon().pixmap(size).toImage();
    }

    void setOpen(bool open) {
        if (open_ == open) return;
        open_ = open;
        emitDataChanged();
    }

    // The folder is looked into when its row is first shown, with the hidden
    // folders of the listing that made it.
    void lookInsideWhenShown(bool includeHidden) { lookInside_ = includeHidden; }
    void forgetLookInside() { lookInside_.reset(); }

    // Looks into the folder if that is still to do; true when it lost its
    // expand button.
    bool lookInsideIfDue() {
        if (!lookInside_) return false;
        const bool includeHidden = *lookInside_;
        lookInside_.reset();
        if (platform::hasSubFolders(path_, includeHidden)) return false;
        setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        return true;
    }

private:
    const QIcon& ownIcon(const FolderTree& tree) const {
        if (!ownIcon_) {
            QIcon icon;
            if (iconSource_ == IconSource::Desktop) icon = tree.icons_.icon(QAbstractFileIconProvider::Desktop);
            if (iconSource_ == IconSource::Computer) icon = tree.icons_.icon(QAbstractFileIconProvider::Computer);
            if (icon.isNull() && !path_.empty()) icon = tree.icons_.icon(QFileInfo(text::fromNative(path_)));
            ownIcon_ = icon.isNull() ? tree.folderIcon() : icon;
        }
        return *ownIcon_;
    }

    QString text_;
    std::string path_;
    int kind_;
    IconSource iconSource_;
    bool listed_ = false;
    bool open_ = false;
    mutable std::optional<QIcon> ownIcon_;
    std::optional<bool> lookInside_;
};

FolderTree::FolderTree(const QString& topFolder, QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(false);
    setIndentation(19);
    setUniformRowHeights(true);
    // The only place the picker can tell of it without changing its layout.
    if (platform::kHiddenFoldersOnRequest) {
        setToolTip(tr("Ctrl+H shows or hides hidden folders in the folders you open next"));
    }

    feedback::connectGuarded(this, &QTreeWidget::itemExpanded, this,
                             [this](QTreeWidgetItem* item) { ensureListed(item); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &FolderTree::showSelectedOpen);

    auto* top = makeItem(shownNameOf(topFolder), nativeOf(topFolder), true, kFolder, IconSource::Desktop);
    addTopLevelItem(top);
    {
        // The top node's listing: the computer and the home folder first, then
        // the desktop's own folders.
        look::WaitCursor wait;
        top->setListed();
        const platform::Computer computer = platform::computer();
        top->addChild(
            makeItem(text::fromNative(computer.displayName), computer.path, true, kComputer, IconSource::Computer));
        // Without a desktop folder the home folder is the top node itself.
        const QString home = QDir::homePath();
        if (!sameFolder(home, topFolder)) {
            Item* homeItem = makeItem(shownNameOf(home), nativeOf(home), true, kFolder);
            homeItem->lookInsideWhenShown(showHidden_);
            top->addChild(homeItem);
        }
        std::vector<platform::FolderInfo> folders;
        // A top folder that can't be read shows the computer and home only.
        (void)platform::listFoldersUnopened(nativeOf(topFolder), showHidden_, folders);
        top->addChildren(makeSortedItems(std::move(folders), Order::ByName));
    }
    top->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    top->setExpanded(true);
    setCurrentItem(top);
}

const QIcon& FolderTree::folderIcon() const {
    if (!folderIcon_) folderIcon_ = icons_.icon(QAbstractFileIconProvider::Folder);
    return *folderIcon_;
}

const QIcon& FolderTree::openFolderIcon() const {
    // The style asks the icon theme (or the shell) for its open folder, and
    // has a picture of its own where there is none.
    if (!openFolderIcon_) openFolderIcon_ = style()->standardIcon(QStyle::SP_DirOpenIcon);
    return *openFolderIcon_;
}

void FolderTree::lookInsideShownFolders() {
    bool changed = false;
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        if (visualRect(index).top() >= bottom) break;
        changed = static_cast<Item*>(itemFromIndex(index))->lookInsideIfDue() || changed;
    }
    // The rows' expand buttons are part of the view's layout.
    if (changed) executeDelayedItemsLayout();
}

QString FolderTree::desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

FolderTree::Item* FolderTree::makeItem(QString text, std::string path, bool hasSubFolders, int kind,
                                       IconSource iconSource) const {
    auto* item = new Item(std::move(text), std::move(path), kind, iconSource);
    // Until it is listed, the expand button says only that it holds folders.
    item->setChildIndicatorPolicy(hasSubFolders ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

namespace {

// Names the collator takes as equal (case only, say) keep the file system's order.
std::vector<std::size_t> orderOf(const std::vector<QString>& texts) {
    const QCollator collator = folderCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts) keys.push_back(collator.sortKey(text));
    std::vector<std::size_t> shown(texts.size());
    std::iota(shown.begin(), shown.end(), std::size_t{0});
    std::stable_sort(shown.begin(), shown.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    return shown;
}

}  // namespace

std::vector<std::size_t> FolderTree::displayOrder(const std::vector<platform::FolderInfo>& folders, Order order) {
    std::vector<QString> texts;
    texts.reserve(folders.size());
    for (const auto& folder : folders)
        texts.push_back(text::fromNative(order == Order::ByPath ? folder.path : folder.name));
    return orderOf(texts);
}

QList<QTreeWidgetItem*> FolderTree::makeSortedItems(std::vector<platform::FolderInfo> folders, Order order) const {
    // Each name is turned into text once, for its place and for its row.
    std::vector<QString> names;
    names.reserve(folders.size());
    for (const auto& folder : folders) names.push_back(text::fromNative(folder.name));
    const std::vector<std::size_t> shown = order == Order::ByName ? orderOf(names) : displayOrder(folders, order);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(folders.size()));
    for (const std::size_t i : shown) {
        platform::FolderInfo& folder = folders[i];
        Item* item = makeItem(std::move(names[i]), std::move(folder.path), folder.hasSubFolders, kFolder);
        if (!folder.subFoldersKnown) item->lookInsideWhenShown(showHidden_);
        items.push_back(item);
    }
    return items;
}

void FolderTree::ensureListed(QTreeWidgetItem* listedItem) {
    auto* item = static_cast<Item*>(listedItem);
    if (!item || item->listed()) return;
    item->setListed();
    // The listing answers for it.
    item->forgetLookInside();
    QList<QTreeWidgetItem*> children;
    {
        look::WaitCursor wait;
        std::vector<platform::FolderInfo> folders;
        // A folder that can't be read shows none, as the shell's tree does.
        (void)(item->kind() == kComputer ? platform::listComputer(showHidden_, folders)
                                         : platform::listFoldersUnopened(item->path(), showHidden_, folders));
        children = makeSortedItems(std::move(folders), item->kind() == kComputer ? Order::ByPath : Order::ByName);
        item->addChildren(children);
    }
    // A folder whose listing found nothing loses its expand button.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderTree::showSelectedOpen() {
    if (openItem_) openItem_->setOpen(false);
    openItem_ = nullptr;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    // Every node is an Item. The top node, the computer and a folder with an
    // icon of its own (a drive, a link) keep their icons.
    auto* item = static_cast<Item*>(selected.front());
    if (!item->parent() || item->kind() != kFolder || openFolderIcon().isNull() || !item->showsPlainFolder()) {
        return;
    }
    item->setOpen(true);
    openItem_ = item;
}

std::string FolderTree::selectedPath() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return {};
    const auto* item = static_cast<const Item*>(selected.front());
    // A virtual folder has no path; the user knows it by its name.
    if (item->path().empty() && item->kind() == kComputer) return text::toNative(item->text(0));
    return item->path();
}

bool FolderTree::hasSelection() const { return !selectedItems().isEmpty(); }

QItemSelectionModel::SelectionFlags FolderTree::selectionCommand(const QModelIndex& index, const QEvent* event) const {
    // As in the skin list: the selection only ever moves to a folder.
    return selection::neverCleared(index, QTreeWidget::selectionCommand(index, event));
}

void FolderTree::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    lookInsideShownFolders();
}

void FolderTree::paintEvent(QPaintEvent* event) {
    // Rows scrolled or expanded into view are looked into before they are drawn.
    lookInsideShownFolders();
    QTreeWidget::paintEvent(event);
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
    // A gesture acts on the buttons of the rows shown, drawn or not.
    lookInsideShownFolders();
    // Neither a right click nor a click on empty space moves the selection
    // (Qt's view would clear it there): the selection is what a double click
    // on empty space takes.
    if (event->button() == Qt::RightButton || !indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void FolderTree::mouseDoubleClickEvent(QMouseEvent* event) {
    lookInsideShownFolders();
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit areaDoubleClicked();
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    lookInsideShownFolders();
    if (platform::kHiddenFoldersOnRequest && event->key() == Qt::Key_H && event->modifiers() == Qt::ControlModifier) {
        showHidden_ = !showHidden_;
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
