#include "ui/uPickDir.h"

#include <QBoxLayout>
#include <QKeyEvent>

#include <utility>

#include "ui/folder_tree.h"
#include "ui/window_desktop.h"
#include "ui/feedback.h"
#include "ui/look.h"

namespace {

// The designed geometry.
namespace layout {
constexpr QPoint kPlace{412, 279};
constexpr QSize kClientArea{446, 301};
}  // namespace layout

}  // namespace

TfPickDir::TfPickDir(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Pick your glarv.exe directory:"));
    look::applyDesignedFont(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ShellTreeView1 = new FolderTree(FolderTree::desktopFolder(), this);
    column->addWidget(ShellTreeView1);

    feedback::connectGuarded(ShellTreeView1, &FolderTree::areaDoubleClicked, this,
                             [this] { ShellTreeView1DblClick(ShellTreeView1); });

    move(layout::kPlace);
    resize(layout::kClientArea);
    desktop::own(this);
}

TfPickDir::~TfPickDir() = default;

void TfPickDir::ShellTreeView1DblClick(QObject*) {
    // With nothing selected there is nothing to take: the picker stays open
    // rather than saving an empty folder as the game's.
    if (!ShellTreeView1->hasSelection()) return;
    picked_ = ShellTreeView1->selectedPath();
    // Closing is the cancel of a modal run: pick() answers with picked_, not
    // with the dialog's result.
    close();
}

std::optional<std::string> TfPickDir::pick() {
    picked_.reset();
    exec();
    return std::exchange(picked_, std::nullopt);
}

void TfPickDir::keyPressEvent(QKeyEvent* event) {
    // Only a double click or the window's own close command closes the
    // picker: Escape, which a dialog takes as its cancel, does nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
