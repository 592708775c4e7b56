#include "uPickDir.h"

#include <QBoxLayout>
#include <QTreeWidget>

#include "frame.h"

TfPickDir* fPickDir = nullptr;

TfPickDir::TfPickDir(QWidget* parent) : QDialog(parent) {
    fPickDir = this;
    setWindowTitle(QStringLiteral("Pick your glarv.exe directory:"));
    setSizeGripEnabled(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ShellTreeView1 = new QTreeWidget(this);
    ShellTreeView1->setHeaderHidden(true);
    column->addWidget(ShellTreeView1);

    move(412, 279);
    resize(446, 301);
}

TfPickDir::~TfPickDir() {
    if (fPickDir == this) fPickDir = nullptr;
}

void TfPickDir::ShellTreeView1DblClick(QObject*) { close(); }
