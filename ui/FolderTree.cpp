#include "ui/FolderTree.h"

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

#include "platform/folders.h"
#include "ui/feedback.h"
#include "ui/text.h"

namespace {

constexpr int kPathRole = Qt::UserRole;  // the folder's path, in the file system's own bytes
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kListedRole = Qt::UserRole + 2;

enum Kind { kFolder, kComputer };

QByteArray bytesOf(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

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

    const QFileIconProvider icons;
    folderIcon_ = icons.icon(QAbstractFileIconProvider::Folder);
    // The style asks the icon theme (or the shell) for its open folder, and
    // has a picture of its own where there is none.
    openFolderIcon_ = style()->standardIcon(QStyle::SP_DirOpenIcon);

    feedback::connectGuarded(this, &QTreeWidget::itemExpanded, this,
                             [this](QTreeWidgetItem* item) { ensureListed(item); });
    connect(this, &QTreeWidget::itemSelectionChanged, this, &FolderTree::showSelectedOpen);

    auto* top = makeItem(shownNameOf(topFolder), nativeOf(topFolder), icons.icon(QAbstractFileIconProvider::Desktop),
                         true, kFolder);
    addTopLevelItem(top);
    {
        // The top node's listing: the computer and the home folder first, then
        // the desktop's own folders.
        feedback::WaitCursor wait;
        top->setData(0, kListedRole, true);
        const platform::Computer computer = platform::computer();
        top->addChild(makeItem(text::fromNative(computer.displayName), computer.path,
                               icons.icon(QAbstractFileIconProvider::Computer), true, kComputer));
        // Without a desktop folder the home folder is the top node itself.
        const QString home = QDir::homePath();
        if (!sameFolder(home, topFolder)) {
            top->addChild(makeItem(shownNameOf(home), nativeOf(home), folderIcon_,
                                   platform::hasSubFolders(nativeOf(home), showHidden_), kFolder));
        }
        top->addChildren(makeSortedItems(platform::listFolders(nativeOf(topFolder), showHidden_)));
    }
    top->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    top->setExpanded(true);
    setCurrentItem(top);
}

QString FolderTree::desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QTreeWidgetItem* FolderTree::makeItem(const QString& text, const std::string& path, const QIcon& icon,
                                      bool hasSubFolders, int kind) const {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, icon);
    item->setData(0, kPathRole, bytesOf(path));
    item->setData(0, kKindRole, kind);
    // Until it is listed, the expand button says only that it holds folders.
    item->setChildIndicatorPolicy(hasSubFolders ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

QList<QTreeWidgetItem*> FolderTree::makeSortedItems(std::vector<platform::FolderInfo> folders) const {
    const QCollator collator = folderCollator();
    QList<QString> names;
    std::vector<QCollatorSortKey> keys;
    names.reserve(static_cast<qsizetype>(folders.size()));
    keys.reserve(folders.size());
    for (const auto& folder : folders) {
        names.push_back(text::fromNative(folder.name));
        keys.push_back(collator.sortKey(names.back()));
    }
    std::vector<std::size_t> order(folders.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Names the collator takes as equal (case only, say) keep the file system's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });

    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(folders.size()));
    for (const std::size_t i : order) {
        items.push_back(makeItem(names[static_cast<qsizetype>(i)], folders[i].path, folderIcon_, folders[i].hasSubFolders,
                                 kFolder));
    }
    return items;
}

void FolderTree::ensureListed(QTreeWidgetItem* item) {
    if (!item || item->data(0, kListedRole).toBool()) return;
    item->setData(0, kListedRole, true);
    QList<QTreeWidgetItem*> children;
    {
        feedback::WaitCursor wait;
        const std::string path = item->data(0, kPathRole).toByteArray().toStdString();
        children = makeSortedItems(item->data(0, kKindRole).toInt() == kComputer
                                       ? platform::listComputer(showHidden_)
                                       : platform::listFolders(path, showHidden_));
        item->addChildren(children);
    }
    // A folder whose listing found nothing loses its expand button.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void FolderTree::showSelectedOpen() {
    if (openItem_) openItem_->setIcon(0, folderIcon_);
    openItem_ = nullptr;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || openFolderIcon_.isNull()) return;
    // The top node and the computer keep their own icons.
    QTreeWidgetItem* item = selected.front();
    if (!item->parent() || item->data(0, kKindRole).toInt() != kFolder) return;
    item->setIcon(0, openFolderIcon_);
    openItem_ = item;
}

std::string FolderTree::selectedPath() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return {};
    const QTreeWidgetItem* item = selected.front();
    std::string path = item->data(0, kPathRole).toByteArray().toStdString();
    // A virtual folder has no path; the user knows it by its name.
    if (path.empty() && item->data(0, kKindRole).toInt() == kComputer) path = text::toNative(item->text(0));
    return path;
}

bool FolderTree::hasSelection() const { return !selectedItems().isEmpty(); }

QItemSelectionModel::SelectionFlags FolderTree::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    // As in the skin list: the selection only ever moves to a folder. Ctrl+click
    // and Ctrl+Space, which Qt takes as "deselect", select the folder instead.
    const auto command = QTreeWidget::selectionCommand(index, event);
    if (!index.isValid() || command == QItemSelectionModel::NoUpdate) return QItemSelectionModel::NoUpdate;
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return command;
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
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
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit areaDoubleClicked();
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    if (platform::kHiddenFoldersOnRequest && event->key() == Qt::Key_H &&
        event->modifiers() == Qt::ControlModifier) {
        showHidden_ = !showHidden_;
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
