// A tree of the file system's folders below the user's desktop, filled lazily:
// a folder is listed the first time it is expanded and never again, so the tree
// shows what was there at that moment for the rest of the run. A listing reads
// only the listed folder; each folder in it is looked into for its expand
// button when its row is first shown. Once a folder is selected, no gesture
// leaves the tree without a selection.
#pragma once

#include <QFileIconProvider>
#include <QIcon>
#include <QTreeWidget>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct FolderInfo;
}

class FolderTree : public QTreeWidget {
    Q_OBJECT

public:
    // The top node is `topFolder`, already expanded one level and selected.
    explicit FolderTree(const QString& topFolder, QWidget* parent = nullptr);

    // The user's desktop folder, or the home folder when there is none.
    static QString desktopFolder();

    // The selected folder's full path in the platform's narrow encoding; a
    // virtual folder gives its display name; empty when nothing is selected.
    std::string selectedPath() const;
    bool hasSelection() const;

    // The order a listing is shown in: folders by name, as file managers order
    // them (digits by value, case ignored); the computer's listing by path, so
    // that drives go by letter whatever their labels, as the shell shows them.
    enum class Order { ByName, ByPath };
    static std::vector<std::size_t> displayOrder(const std::vector<platform::FolderInfo>& folders, Order order);

signals:
    // Once per left double click anywhere in the tree's area, on a folder or
    // below the last one, after the tree's own handling of it.
    void areaDoubleClicked();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Item;

    void ensureListed(QTreeWidgetItem* listedItem);
    QList<QTreeWidgetItem*> makeSortedItems(std::vector<platform::FolderInfo> folders, Order order) const;
    // A folder's node, with the icon provider's icon for its path or for the
    // desktop or the computer.
    enum class IconSource { Path, Desktop, Computer };
    Item* makeItem(QString text, std::string path, bool hasSubFolders, int kind,
                   IconSource iconSource = IconSource::Path) const;

    // Looks into the folders of the rows in view that haven't been looked into yet.
    void lookInsideShownFolders();

    // The selected folder shows the open folder's icon.
    void showSelectedOpen();

    // Looked up when first drawn, not when the tree is made.
    const QIcon& folderIcon() const;
    const QIcon& openFolderIcon() const;

    QFileIconProvider icons_;
    mutable std::optional<QIcon> folderIcon_;
    mutable std::optional<QIcon> openFolderIcon_;
    Item* openItem_ = nullptr;  // the folder showing it; items live as long as the tree
    bool showHidden_ = false;   // Ctrl+H: hidden folders appear in later listings
};
