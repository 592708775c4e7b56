// The main window: car list, skin list, preview, game folder label and menu.
#pragma once

#include <QMainWindow>

#include <string>

#include "settings.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class NameListModel;
class PictureControl;
class SkinListBox;

// The game's install folder, program-wide, in the settings file's record form.
extern core::GameDirRecord GameDir;

class TfMain : public QMainWindow {
public:
    explicit TfMain(QWidget* parent = nullptr);
    ~TfMain() override;

    SkinListBox* ListBox1;
    QFrame* Panel1;
    QComboBox* ComboBox1;
    PictureControl* Image1;
    QLabel* Label1;
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Close1;
    QMenu* Action1;
    QAction* PickGlarvDir1;
    QAction* CopySkin1;

    void ComboBox1Select(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void PickGlarvDir1Click(QObject* Sender);
    void g(QObject* Sender);
    void CopySkin1Click(QObject* Sender);
    void Close1Click(QObject* Sender);

    // The chosen car: the car list's text, empty until the user chooses one.
    std::string currentCar() const;
    // The selected skin; throws when no skin is selected.
    std::string currentSkin() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setLabelText(const QString& text);

    NameListModel* carNames_;
};

extern TfMain* fMain;
