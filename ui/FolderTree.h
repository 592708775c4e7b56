// A tree of the file system's folders below the user's desktop, filled lazily:
// a folder is listed the first time it is expanded and never again, so the tree
// shows what was there at that moment for the rest of the run. Once a folder
// is selected, no gesture leaves the tree without a selection.
#pragma once

#include <QFileIconProvider>
#include <QIcon>
#include <QTreeWidget>

#include <cstddef>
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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Item;

    void ensureListed(QTreeWidgetItem* item);
    QList<QTreeWidgetItem*> makeSortedItems(const std::vector<platform::FolderInfo>& folders, Order order) const;
    // A folder's node; without `icon`, the icon provider's for its path.
    Item* makeItem(const QString& text, const std::string& path, bool hasSubFolders, int kind,
                   const QIcon& icon = QIcon()) const;

    // The selected folder shows the open folder's icon.
    void showSelectedOpen();

    QFileIconProvider icons_;
    QIcon folderIcon_;
    QIcon openFolderIcon_;
    Item* openItem_ = nullptr;  // the folder showing it; items live as long as the tree
    bool showHidden_ = false;  // Ctrl+H: hidden folders appear in later listings
};
