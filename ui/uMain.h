// The main window: car list, skin list, preview, game folder label and menu.
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "core/import/import.h"
#include "core/shared/settings.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class CarListBox;
class NameListModel;
class PictureControl;
class SkinListBox;
class TfImport;
class TfPickDir;
class TfStatus;

// Owns the directory picker and the status window: it creates them after its
// own create handler has run, and they go with it.
class TfMain : public QMainWindow {
public:
    explicit TfMain(QWidget* parent = nullptr);
    ~TfMain() override;

    core::GameDirRecord GameDir;  // the game's folder, as settings.dat holds it

    SkinListBox* ListBox1;   // the skin list: the chosen car's skin folders, on the right
    QFrame* Panel1;          // the top panel holding the car list and the label
    QComboBox* ComboBox1;    // the car list (a CarListBox): the library's car folders
    PictureControl* Image1;  // the selected skin's preview, at natural size
    QLabel* Label1;          // "Glarv Dir: " and the game's folder
    QMenuBar* MainMenu1;     // the menu bar
    QMenu* File1;            // File
    QAction* Close1;         // File > Close: ends the program
    QMenu* Action1;          // Action
    QAction* PickGlarvDir1;  // Action > Pick Glarv Dir: the directory picker
    QAction* CopySkin1;      // Action > Install Skin To Glarv Dir

    std::unique_ptr<TfPickDir> fPickDir;  // the directory picker, created second
    std::unique_ptr<TfStatus> fStatus;    // the status window, created third
    std::unique_ptr<TfImport> fImport;    // the import window, for dropped archives

    void ComboBox1Select(QObject* Sender);     // a car chosen: refills the skin list
    void FormCreate(QObject* Sender);          // loads the settings at creation
    void FormShow(QObject* Sender);            // fills the car list and the label at the first showing
    void PickGlarvDir1Click(QObject* Sender);  // picks the game's folder and saves it
    void g(QObject* Sender);                   // a skin selected: shows the selected skin's preview
    void CopySkin1Click(QObject* Sender);      // installs the selected skin into the game
    void Close1Click(QObject* Sender);         // closes the window, which ends the program

    // Archive files dropped on the window become skin folders of the chosen
    // car (or of the car an archive names, or the one the player answers in
    // the import window), imported by a worker process: the
    // import window lists what was made and what failed, and once the user
    // closes it the skin list shows the first new skin. `unnamable`: dropped
    // files whose names the platform's encoding can't hold, refused with a
    // line each. Returns at once; the import goes on in the import window.
    void importArchives(const std::vector<std::string>& archives, const std::vector<std::string>& unnamable = {});

    // The chosen car: the car list's text, empty until the user chooses one.
    std::string currentCar() const;
    // The selected skin; throws when no skin is selected.
    std::string currentSkin() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the constructor builds, in its order.
    // The panel (car list, label), the preview and the skin list, laid out;
    // returns the car list as the CarListBox it is, for its own signal.
    CarListBox* buildControls();
    void buildMenu();  // File and Action
    void giveSkinListToolTips();
    void connectHandlers(CarListBox* carList);
    void placeAsDesigned();     // the designed place and size
    void createOwnedWindows();  // the picker, the status window and the import window

    void setLabelText(const QString& text);
    void showImported(const std::string& car, const std::vector<core::ImportedSkin>& made);

    NameListModel* carNames_;  // the car list's entries, as the file system names them
};
