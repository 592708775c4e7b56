#include "ui/uMain.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMimeData>
#include <QShowEvent>
#include <QStringList>
#include <QUrl>

#include <exception>

#include "core/import/batch.h"
#include "core/shared/failure.h"
#include "core/import/import.h"
#include "core/install/installer.h"
#include "core/shared/library.h"
#include "core/picture/picture.h"
#include "core/shared/settings.h"
#include "ui/car_list_box.h"
#include "ui/kept_files_message.h"
#include "ui/name_list_model.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/window_desktop.h"
#include "ui/feedback.h"
#include "ui/look.h"
#include "ui/shown_text.h"
#include "ui/uImport.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace {

// The text of the exception being handled.
std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The designed geometry.
namespace layout {
constexpr QPoint kPlace{97, 135};
constexpr QSize kClientArea{761, 537};  // below the menu bar
constexpr int kPanelHeight = 57;
constexpr int kSkinListWidth = 121;
constexpr QRect kCarList{16, 8, 145, 21};
constexpr int kCarListVisibleItems = 8;
constexpr QPoint kLabelPlace{8, 40};
}  // namespace layout

}  // namespace

TfMain::TfMain(QWidget* parent) : QMainWindow(parent) {
    // The dialogs' parent, the create handler's message too.
    feedback::setMainWindow(this);
    setWindowTitle(QStringLiteral("Glarv Skin Selector"));
    look::applyDesignedFont(this);

    auto* carList = buildControls();
    buildMenu();
    // Archives dropped anywhere on the window are imported.
    setAcceptDrops(true);
    giveSkinListToolTips();
    setTabOrder(ListBox1, ComboBox1);
    ListBox1->setFocus();
    connectHandlers(carList);
    placeAsDesigned();

    // Owned by the application window before the create handler's message
    // box is: the first window it owns is the main window.
    desktop::own(this);
    feedback::guarded([this] { FormCreate(this); });
    createOwnedWindows();
}

CarListBox* TfMain::buildControls() {
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ListBox1 = new SkinListBox(client);
    ListBox1->setFixedWidth(layout::kSkinListWidth);
    ListBox1->setFrameShape(QFrame::StyledPanel);
    ListBox1->setFrameShadow(QFrame::Sunken);

    Panel1 = new QFrame(client);
    Panel1->setFixedHeight(layout::kPanelHeight);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setFocusPolicy(Qt::NoFocus);

    auto* carList = new CarListBox(Panel1);
    ComboBox1 = carList;
    ComboBox1->setGeometry(layout::kCarList);
    ComboBox1->setMaxVisibleItems(layout::kCarListVisibleItems);
    carNames_ = new NameListModel(ComboBox1);
    ComboBox1->setModel(carNames_);

    Label1 = new QLabel(QStringLiteral("GlarvDir: "), Panel1);
    Label1->setWordWrap(false);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->move(layout::kLabelPlace);
    setLabelText(Label1->text());

    Image1 = new PictureControl(client);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Image1, 1);
    body->addWidget(ListBox1);
    column->addWidget(Panel1);
    column->addLayout(body, 1);
    setCentralWidget(client);
    return carList;
}

void TfMain::buildMenu() {
    MainMenu1 = menuBar();
    // Each caption's first letter is its access key.
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    Close1 = File1->addAction(QStringLiteral("&Close"));
    Action1 = MainMenu1->addMenu(QStringLiteral("&Action"));
    PickGlarvDir1 = Action1->addAction(QStringLiteral("&Pick Glarv Dir"));
    CopySkin1 = Action1->addAction(QStringLiteral("&Install Skin To Glarv Dir"));
}

// The skin last installed over the car, while the game still has its files;
// and whose files a kept folder holds.
void TfMain::giveSkinListToolTips() {
    ListBox1->setToolTips([this](const std::string& skin) -> QString {
        try {
            const std::string car = currentCar();
            QStringList notes;
            const auto last = core::lastInstallOver(GameDir.value(), car);
            if (last && last->skin == skin) {
                notes
                    << QStringLiteral("Installed in the game on %1; the game's files are still the ones it wrote")
                           .arg(QDateTime::fromSecsSinceEpoch(last->when).toString(QStringLiteral("yyyy-MM-dd HH:mm")));
            }
            if (const auto owner = core::keptFolderOwner(car, skin)) {
                const std::string inUse = core::gameCarFolder(GameDir.value(), car);
                notes << keptFolderToolTip(*owner, core::sameGameFolder(*owner, inUse) ? *owner : inUse);
            }
            return notes.join(QLatin1Char('\n'));
        } catch (...) {
            return {};
        }
    });
}

void TfMain::connectHandlers(CarListBox* carList) {
    feedback::connectGuarded(carList, &CarListBox::userChose, this, [this](int) { ComboBox1Select(ComboBox1); });
    feedback::connectGuarded(ListBox1, &SkinListBox::userSelected, this, [this] { g(ListBox1); });
    feedback::connectGuarded(Close1, &QAction::triggered, this, [this](bool) { Close1Click(Close1); });
    feedback::connectGuarded(PickGlarvDir1, &QAction::triggered, this,
                             [this](bool) { PickGlarvDir1Click(PickGlarvDir1); });
    feedback::connectGuarded(CopySkin1, &QAction::triggered, this, [this](bool) { CopySkin1Click(CopySkin1); });
}

void TfMain::placeAsDesigned() {
    move(layout::kPlace);
    resize(layout::kClientArea.width(), layout::kClientArea.height() + MainMenu1->sizeHint().height());
}

// Windows of their own, placed where designed; the main window keeps them and
// they go with it.
void TfMain::createOwnedWindows() {
    fPickDir = std::make_unique<TfPickDir>(this);
    fStatus = std::make_unique<TfStatus>(this);
    fImport = std::make_unique<TfImport>(this);
}

TfMain::~TfMain() = default;

void TfMain::setLabelText(const QString& text) {
    Label1->setText(text);
    // Sized to its text on one line; an empty text keeps one line's height.
    Label1->resize(Label1->sizeHint().width(), Label1->fontMetrics().height());
}

std::string TfMain::currentCar() const {
    const int index = ComboBox1->currentIndex();
    return index < 0 ? std::string() : carNames_->nameAt(index);
}

std::string TfMain::currentSkin() const {
    const int index = ListBox1->selectedIndex();
    if (index < 0) throw core::Failure("List index out of bounds (" + std::to_string(index) + ")");
    return ListBox1->nameAt(index);
}

void TfMain::FormCreate(QObject*) {
    if (!core::loadSettings(GameDir)) feedback::showMessage("settings.dat missing, pick your Glarv-folder");
}

void TfMain::FormShow(QObject*) {
    carNames_->append(core::carFolders());
    // A non-editable combo box makes its first entry current: no car is chosen yet.
    ComboBox1->setCurrentIndex(-1);
    setLabelText(QStringLiteral("Glarv Dir: ") + text::fromNative(GameDir.value()));
}

void TfMain::ComboBox1Select(QObject*) {
    ListBox1->clear();
    const std::string car = currentCar();
    ListBox1->append(core::skinFolders(car));
}

void TfMain::g(QObject*) {
    std::unique_ptr<core::Picture> picture;
    // Every failure of the skin's own picture, whatever its kind, falls back
    // to the library's picture; only that one's failure is reported.
    try {
        picture = core::Picture::load(core::skinPicturePath(currentCar(), currentSkin()));
    } catch (...) {
        // No message for this one: the fallback picture is the only sign. Its
        // own failure is the report's.
        picture = core::Picture::load(core::fallbackPicturePath());
    }
    Image1->setPicture(std::move(picture));
}

void TfMain::CopySkin1Click(QObject*) {
    look::WaitCursor wait;
    // Every failure, whatever its kind, ends the install with this one
    // message; none may reach the application error report.
    try {
        fStatus->clear();
        fStatus->showStatus();
        const std::string car = currentCar();
        const std::string skin = currentSkin();
        const auto unkept = core::installSkin(
            GameDir.value(), car, skin,
            [this](const std::string& line, const std::string& cause) { fStatus->addLine(line, cause); });
        // After the lines, and without waiting: the status window is the installer's.
        if (!unkept.names.empty()) showUnkeptFilesMessage(this, unkeptFilesMessage(unkept, car));
    } catch (...) {
        wait.restore();
        // The message says nothing of what failed: the log does.
        qWarning().noquote() << "Install Skin To Glarv Dir failed:" << text::fromNative(currentExceptionText());
        feedback::showMessage("An Error Occured!");
    }
}

void TfMain::PickGlarvDir1Click(QObject*) {
    if (const auto picked = fPickDir->pick()) GameDir.assign(*picked);
    setLabelText(QString());
    core::saveSettings(GameDir);
    setLabelText(QStringLiteral("GlarvDir: ") + text::fromNative(GameDir.value()));
}

void TfMain::Close1Click(QObject*) { close(); }

void TfMain::importArchives(const std::vector<std::string>& archives, const std::vector<std::string>& unnamable) {
    if (fImport->working()) return;
    std::vector<std::string> refused;
    for (const std::string& name : unnamable) refused.push_back(core::notRepresentableLine(name));
    const std::string car = currentCar();
    fImport->start(archives, car, refused, [this, car](const TfImport::Outcome& outcome) {
        feedback::guarded([&] { showImported(car, outcome.made); });
    });
}

void TfMain::showImported(const std::string& car, const std::vector<core::ImportedSkin>& made) {
    std::vector<std::string> madeForCar;
    for (const core::ImportedSkin& skin : made)
        if (!car.empty() && skin.car == car) madeForCar.push_back(skin.skin);
    if (!madeForCar.empty()) {
        // As a re-choice of the car would, then the first new skin with its preview.
        ComboBox1Select(ComboBox1);
        for (int row = 0; row < ListBox1->count(); ++row) {
            if (ListBox1->nameAt(row) != madeForCar.front()) continue;
            ListBox1->selectRow(row);
            ListBox1->scrollTo(ListBox1->model()->index(row, 0));
            g(ListBox1);
            break;
        }
    }
}

namespace {

// The local files a drag carries, in the platform's narrow encoding. A name
// that encoding can't hold is only reported (as near as it can be shown),
// never opened under a mangled name.
struct DroppedFiles {
    std::vector<std::string> paths;
    std::vector<std::string> unnamable;
};

DroppedFiles droppedFiles(const QMimeData* data) {
    DroppedFiles files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        const std::string native = text::toNative(path);
        if (text::fromNative(native) == path) files.paths.push_back(native);
        else files.unnamable.push_back(text::toNative(QFileInfo(path).fileName()));
    }
    return files;
}

}  // namespace

void TfMain::dragEnterEvent(QDragEnterEvent* event) {
    const DroppedFiles files = droppedFiles(event->mimeData());
    if (!files.paths.empty() || !files.unnamable.empty()) event->acceptProposedAction();
}

void TfMain::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void TfMain::dropEvent(QDropEvent* event) {
    const DroppedFiles files = droppedFiles(event->mimeData());
    if (files.paths.empty() && files.unnamable.empty()) return;
    event->acceptProposedAction();
    // After the drop has ended: the file manager that started the drag waits
    // for it.
    QMetaObject::invokeMethod(
        this, [this, files] { feedback::guarded([&] { importArchives(files.paths, files.unnamable); }); },
        Qt::QueuedConnection);
}

void TfMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Restoring from minimised is not a showing of the window.
    if (!event->spontaneous()) feedback::guarded([this] { FormShow(this); });
}

void TfMain::closeEvent(QCloseEvent* event) {
    // The window stays as it is; the program ends once the events already
    // waiting are handled. Not quit(): that asks every window to close again.
    event->ignore();
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
