#include "uPickDir.h"

#include <QBoxLayout>

#include "FolderTree.h"
#include "frame.h"
#include "uMain.h"

TfPickDir* fPickDir = nullptr;

TfPickDir::TfPickDir(QWidget* parent) : QDialog(parent) {
    fPickDir = this;
    setWindowTitle(QStringLiteral("Pick your glarv.exe directory:"));
    frame::applyDesignedFont(this);
    setSizeGripEnabled(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ShellTreeView1 = new FolderTree(FolderTree::desktopFolder(), this);
    column->addWidget(ShellTreeView1);

    connect(ShellTreeView1, &FolderTree::areaDoubleClicked, this,
            [this] { frame::guarded([this] { ShellTreeView1DblClick(ShellTreeView1); }); });

    move(412, 279);
    resize(446, 301);
}

TfPickDir::~TfPickDir() {
    if (fPickDir == this) fPickDir = nullptr;
}

void TfPickDir::ShellTreeView1DblClick(QObject*) {
    GameDir.assign(ShellTreeView1->selectedPath());
    // Closing is the cancel of a modal run: the caller doesn't look at the result.
    close();
}
