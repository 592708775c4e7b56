#include "ui/uStatus.h"

#include <QBoxLayout>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>

#include "ui/window_desktop.h"
#include "ui/feedback.h"
#include "ui/look.h"
#include "ui/shown_text.h"

namespace {

// The designed geometry.
namespace layout {
constexpr QPoint kPlace{428, 154};
constexpr QSize kClientArea{390, 386};
constexpr int kPanelHeight = 41;
constexpr QRect kCloseButton{152, 8, 75, 25};
}  // namespace layout

}  // namespace

TfStatus::TfStatus(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Status"));
    look::applyDesignedFont(this);
    move(layout::kPlace);
    resize(layout::kClientArea);
    desktop::own(this);
}

void TfStatus::makeContents() {
    if (ListBox1) return;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setFixedHeight(layout::kPanelHeight);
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
    Button1->setGeometry(layout::kCloseButton);
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    column->addWidget(ListBox1, 1);
    column->addWidget(Panel1);
    // The button comes first in the tab order and has the focus when the
    // window first comes up.
    setTabOrder(Button1, ListBox1);
    Button1->setFocus();

    feedback::connectGuarded(Button1, &QPushButton::clicked, this, [this](bool) { Button1Click(Button1); });
}

void TfStatus::setVisible(bool visible) {
    if (visible) makeContents();
    // Free to go behind the main window, and so not transient for it; the
    // program's task bar entry is the main window's.
    if (visible && !isVisible()) desktop::keepOutOfTaskBar(this);
    QWidget::setVisible(visible);
}

TfStatus::~TfStatus() = default;

void TfStatus::Button1Click(QObject*) { close(); }

void TfStatus::clear() {
    makeContents();
    ListBox1->clear();
}

void TfStatus::showStatus() {
    // A minimized window comes back too: it is put in front.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfStatus::addLine(const std::string& line, const std::string& cause) {
    makeContents();
    auto* item = new QListWidgetItem(text::fromNative(line), ListBox1);
    if (!cause.empty()) item->setToolTip(QString::fromUtf8(cause));
}
