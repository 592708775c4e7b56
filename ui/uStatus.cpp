#include "uStatus.h"

#include <QBoxLayout>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>

#include "frame.h"

TfStatus* fStatus = nullptr;

TfStatus::TfStatus(QWidget* parent) : QWidget(parent, Qt::Window) {
    fStatus = this;
    setWindowTitle(QStringLiteral("Status"));
    frame::applyDesignedFont(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setFixedHeight(41);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);

    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSortingEnabled(false);
    ListBox1->setUniformItemSizes(true);
    // A long line is cut at the right edge, as wide as the list shows it.
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideNone);

    Button1 = new QPushButton(QStringLiteral("Close"), Panel1);
    Button1->setGeometry(152, 8, 75, 25);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    column->addWidget(ListBox1, 1);
    column->addWidget(Panel1);
    setTabOrder(Panel1, ListBox1);

    connect(Button1, &QPushButton::clicked, this, [this] { frame::guarded([this] { Button1Click(Button1); }); });

    // 390 x 386 client area at the designed place.
    move(428, 154);
    resize(390, 386);
}

TfStatus::~TfStatus() {
    if (fStatus == this) fStatus = nullptr;
}

void TfStatus::Button1Click(QObject*) { close(); }

void TfStatus::showStatus() {
    show();
    raise();
    activateWindow();
}

void TfStatus::addLine(const std::string& line) { ListBox1->addItem(QString::fromLocal8Bit(line)); }
