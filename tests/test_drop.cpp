// Archives dropped on the main window: real drag and drop events delivered to
// the window as the window system delivers them, the import window driven as
// a user drives it (it runs the real worker program), then what the user sees
// (the import window, the skin list, the preview, a message; the status
// window untouched) and what is on disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/picture/picture.h"
#include "core/shared/settings.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "tools/ImportProgram.h"
#include "tests/support/Portable.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/WindowFixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/JpegWriter.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/uImport.h"
#include "ui/uStatus.h"

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;
using fixtures::ArchiveItem;

const std::string kSep(1, platform::kSeparator);

// How the window's lines name an archive: by its file name.
std::string nameOf(const fs::path& file) { return file.filename().string(); }

class Drop : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        TfImport::useWorkerProgram(fixtures::importProgram());
        tree.file("no_screen.jpg", fixtures::makeJpeg(64, 48, 0x808080));
        tree.file("settings.dat", std::string(101, '\0'));
        tree.folder("alfa/old");
        tree.folder("bmw");
    }

    // A skin's archive in the downloads folder, outside the library's cars.
    fs::path skinArchive(const std::string& name, const std::string& prefix = {}) {
        const fs::path file = tree / ("downloads/" + name);
        fs::create_directories(file.parent_path());
        fixtures::writeArchive(file, ArchiveFormat::ZipDeflated,
                               {{prefix + "skin.ini", "[skin]\n"},
                                {prefix + "textures/body.dds", std::string(5000, 'd')},
                                {prefix + "screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000)}});
        return file;
    }

    // Drags `urls` over the window's middle and drops them there; false when
    // the window refused the drag.
    bool dropOnWindow(const QList<QUrl>& urls) {
        QWindow* window = fMain->windowHandle();
        QMimeData data;
        data.setUrls(urls);
        const QPointF point(fMain->width() / 2.0, fMain->height() / 2.0);
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        // The import runs once the drop has ended.
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    static QUrl urlOf(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

    // A big skin whose import takes a while: 256 MiB of texture that
    // compresses to almost nothing.
    fs::path bigArchive(const std::string& name) {
        const fs::path file = tree / ("downloads/" + name);
        fs::create_directories(file.parent_path());
        fixtures::ArchiveWriter writer(file, ArchiveFormat::ZipDeflated);
        writer.add({"skin.ini", "[skin]\n"});
        const std::string zeros(1 << 20, '\0');
        writer.beginFile("textures/body.dds", 256ull * zeros.size());
        for (int i = 0; i < 256; ++i) writer.write(zeros.data(), zeros.size());
        writer.close();
        return file;
    }

    TfImport* importWindow() const { return fMain->fImport.get(); }

    // A program that acts as a worker as GLARV_STAND_IN says (tests/stand_in_worker.cpp).
    static std::string standInWorker() {
        return fixtures::programIn(fs::path(fixtures::runningProgram()).parent_path(), "stand_in_worker");
    }

    // Lets the window run, as it does between a user's actions, until `done`
    // holds; false after 60 s.
    static bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

    // The import window's lines, as text that a failure prints readably.
    std::vector<std::string> importLines() const {
        std::vector<std::string> lines;
        for (int row = 0; row < importWindow()->ListBox1->count(); ++row)
            lines.push_back(importWindow()->ListBox1->item(row)->text().toStdString());
        return lines;
    }

    // Waits for the import to end, checks the window offers Close, and clicks it.
    void closeImportWhenDone() {
        ASSERT_TRUE(waitUntil([&] { return !importWindow()->working(); })) << "the import never ended";
        EXPECT_TRUE(importWindow()->isVisible()) << "the lines stay until the user closes the window";
        ASSERT_EQ(importWindow()->Button1->text(), "Close");
        QTest::mouseClick(importWindow()->Button1, Qt::LeftButton);
        EXPECT_FALSE(importWindow()->isVisible());
        // What the main window does after the close comes once it is hidden.
        QCoreApplication::processEvents();
    }

    // A drop never touches the installer's status window.
    void expectStatusWindowUntouched() const {
        EXPECT_FALSE(fMain->fStatus->isVisible());
        EXPECT_TRUE(fMain->fStatus->ListBox1 == nullptr || fMain->fStatus->ListBox1->count() == 0);
    }

    std::vector<std::string> skinList() const {
        std::vector<std::string> names;
        for (int row = 0; row < fMain->ListBox1->count(); ++row) names.push_back(fMain->ListBox1->nameAt(row));
        return names;
    }

    std::set<std::string> library() const {
        std::set<std::string> files;
        for (const std::string& file : testsupport::filesUnder(tree.root()))
            if (file.rfind("downloads/", 0) != 0) files.insert(file);
        return files;
    }

    const std::set<std::string> kBefore = {"no_screen.jpg", "settings.dat"};
    static std::set<std::string> with(std::set<std::string> files, const std::string& skin) {
        for (const char* file : {"skin.ini", "textures/body.dds", "screen.jpg"}) files.insert(skin + "/" + file);
        return files;
    }
};

TEST_F(Drop, AnArchiveBecomesASkinOfTheChosenCarShownSelectedWithItsPreview) {
    const fs::path archive = skinArchive("Red Stripes.zip");
    start();
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));

    // Modal while it works: the car list, the skin list and an install wait.
    EXPECT_TRUE(importWindow()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), importWindow());
    ASSERT_TRUE(waitUntil([&] { return !importWindow()->working(); }));
    EXPECT_EQ(importLines(), (std::vector<std::string>{"Importing " + nameOf(archive) + " (1/1)",
                                                       "Imported alfa" + kSep + "Red Stripes"}));
    EXPECT_EQ(importWindow()->ProgressBar1->value(), importWindow()->ProgressBar1->maximum());
    EXPECT_EQ(library(), with(kBefore, "alfa/Red Stripes"));
    EXPECT_EQ(skinList(), std::vector<std::string>{"old"}) << "the list changes once the import window is closed";
    closeImportWhenDone();

    expectStatusWindowUntouched();
    // The list as a re-choice of the car fills it, with the new skin selected.
    const std::vector<std::string> listed = skinList();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string>{"old", "Red Stripes"}));
    ASSERT_GE(fMain->ListBox1->selectedIndex(), 0);
    EXPECT_EQ(fMain->currentSkin(), "Red Stripes");
    EXPECT_EQ(shownSize(), QSize(120, 80));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.reports.isEmpty());
}

TEST_F(Drop, SeveralArchivesAtOnceWithAFileThatIsNoArchive) {
    const fs::path first = skinArchive("blue.zip");
    const fs::path second = skinArchive("old.zip");  // clashes with the skin already there
    const fs::path text = tree.file("downloads/notes.txt", "not an archive");
    start();
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(first), urlOf(text), urlOf(second)}));
    closeImportWhenDone();

    EXPECT_EQ(importLines(),
              (std::vector<std::string>{"Importing " + nameOf(first) + " (1/3)", "Imported alfa" + kSep + "blue",
                                        "Importing " + nameOf(text) + " (2/3)", "Not an archive notes.txt",
                                        "Importing " + nameOf(second) + " (3/3)", "Imported alfa" + kSep + "old (2)"}));
    EXPECT_EQ(library(), with(with(kBefore, "alfa/blue"), "alfa/old (2)"));
    EXPECT_EQ(fMain->currentSkin(), "blue") << "the first new skin is selected";
    EXPECT_EQ(shownSize(), QSize(120, 80));
    expectStatusWindowUntouched();
}

// The question for an archive whose car the worker can't take, answered as
// a player does: the keys go where the focus is.
struct Answer {
    const char* name;
    QString chosenCar;  // before the drop; empty: none
    std::vector<std::string> archives;
    // Each question's expected words, and the key that answers it (after
    // clicking `click` in the car list when set).
    struct Step {
        std::vector<std::string> asks;  // what the question names
        QString preselected;            // the car chosen in advance; empty: none
        QString click;
        Qt::Key key;
    };
    std::vector<Step> steps;
    std::vector<std::string> lines;
    std::vector<std::string> skins;  // "<car>/<skin>" made
    friend void PrintTo(const Answer& c, std::ostream* out) { *out << c.name; }
};

// Drops whose archives the window asks for: the game's car folder of bmw
// holds the skins' names; alfa's doesn't.
class DropWithAGame : public Drop {
protected:
    testsupport::TempTree game;

    void SetUp() override {
        Drop::SetUp();
        game.file("Cars/bmw/skin.ini");
        game.file("Cars/bmw/textures/body.dds");
        game.file("Cars/alfa/alfa.ini");
        core::GameDirRecord record;
        record.assign(game.root().string());
        core::saveSettings(record, (tree / "settings.dat").string());
    }

    void press(Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && focused->window() == importWindow() ? focused : importWindow()->CarList, key);
    }

    // Clicks the question's row of `car`, as a player picks another car.
    void clickCar(const QString& car) {
        const auto items = importWindow()->CarList->findItems(car, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << car.toStdString();
        QTest::mouseClick(importWindow()->CarList->viewport(), Qt::LeftButton, {},
                          importWindow()->CarList->visualItemRect(items.front()).center());
    }
};

class DropAsked : public DropWithAGame, public ::testing::WithParamInterface<Answer> {};

TEST_P(DropAsked, TheQuestionNamesTheArchiveWithTheLikelyCarChosenAndTheKeysAnswerIt) {
    const Answer& c = GetParam();
    QList<QUrl> urls;
    for (const auto& name : c.archives) urls << urlOf(skinArchive(name));
    start();
    if (!c.chosenCar.isEmpty()) chooseCar(c.chosenCar);
    ASSERT_TRUE(dropOnWindow(urls));
    for (const auto& step : c.steps) {
        ASSERT_TRUE(waitUntil([&] { return importWindow()->asking(); })) << "never asked";
        // The rest of the drop goes on meanwhile: the lines don't depend on how fast one answers.
        ASSERT_TRUE(waitUntil([&] { return importWindow()->worker()->state() == QProcess::NotRunning; }));
        EXPECT_TRUE(importWindow()->Question->isVisible());
        const std::string question = importWindow()->QuestionLabel->text().toStdString();
        for (const auto& word : step.asks) EXPECT_NE(question.find(word), std::string::npos) << question;
        EXPECT_EQ(question.find("--"), std::string::npos) << "no command-line option: " << question;
        QListWidgetItem* current = importWindow()->CarList->currentItem();
        EXPECT_EQ(current ? current->text() : QString(), step.preselected);
        EXPECT_EQ(importWindow()->ImportButton->isEnabled(), current != nullptr);
        if (!step.click.isEmpty()) ASSERT_NO_FATAL_FAILURE(clickCar(step.click));
        press(step.key);
    }
    closeImportWhenDone();
    EXPECT_EQ(importLines(), c.lines);
    std::set<std::string> expected = kBefore;
    for (const auto& skin : c.skins) expected = with(expected, skin);
    EXPECT_EQ(library(), expected);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "nothing more to do after Close";
    expectStatusWindowUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Drop, DropAsked,
    ::testing::Values(Answer{"no_car_chosen_enter_imports_into_the_likely_car",
                             "",
                             {"Teal Flash.zip"},
                             {{{"Teal Flash.zip", "bmw"}, "bmw", "", Qt::Key_Return}},
                             {"Importing Teal Flash.zip (1/1)", "Importing Teal Flash.zip (1/1)",
                              "Imported bmw" + kSep + "Teal Flash"},
                             {"bmw/Teal Flash"}},
                      Answer{"no_car_chosen_escape_skips",
                             "",
                             {"red.zip"},
                             {{{"red.zip"}, "bmw", "", Qt::Key_Escape}},
                             {"Importing red.zip (1/1)", "Skipped red.zip"},
                             {}},
                      Answer{"another_car_clicked_then_enter",
                             "",
                             {"red.zip"},
                             {{{"red.zip"}, "bmw", "alfa", Qt::Key_Enter}},
                             {"Importing red.zip (1/1)", "Importing red.zip (1/1)", "Imported alfa" + kSep + "red"},
                             {"alfa/red"}},
                      Answer{"the_wrong_car_chosen_is_caught_naming_both",
                             "alfa",
                             {"red.zip"},
                             {{{"red.zip", "bmw", "alfa"}, "bmw", "", Qt::Key_Return}},
                             {"Importing red.zip (1/1)", "Importing red.zip (1/1)", "Imported bmw" + kSep + "red"},
                             {"bmw/red"}},
                      Answer{"several_asked_one_after_the_other_while_the_rest_goes_on",
                             "",
                             {"red.zip", "blue.zip"},
                             {{{"red.zip"}, "bmw", "", Qt::Key_Escape}, {{"blue.zip"}, "bmw", "", Qt::Key_Return}},
                             {"Importing red.zip (1/2)", "Importing blue.zip (2/2)", "Skipped red.zip",
                              "Importing blue.zip (2/2)", "Imported bmw" + kSep + "blue"},
                             {"bmw/blue"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The player answers while the worker still imports the rest of the drop (a
// stand-in that imports as the worker does holds after asking until the test
// releases it): the answer waits for that worker, which goes on undisturbed,
// and is then imported by a run of its own.
struct EarlyAnswer {
    const char* name;
    QString click;  // clicked in the car list before the key; empty: none
    Qt::Key key;
    std::vector<std::string> linesWhileHeld;  // once answered, the worker still held
    std::vector<std::string> lines;
    std::vector<std::string> skins;  // "<car>/<skin>" made
    friend void PrintTo(const EarlyAnswer& c, std::ostream* out) { *out << c.name; }
};

class DropAnsweredWhileImporting : public DropWithAGame, public ::testing::WithParamInterface<EarlyAnswer> {
protected:
    fs::path release = tree / "downloads/release";

    void SetUp() override {
        DropWithAGame::SetUp();
        qputenv("GLARV_STAND_IN", "holds-after-asking");
        qputenv("GLARV_STAND_IN_RELEASE", QByteArray::fromStdString(release.string()));
        TfImport::useWorkerProgram(standInWorker());
    }
    void TearDown() override {
        // A worker still held goes on to its end.
        tree.file("downloads/release");
        qunsetenv("GLARV_STAND_IN");
        qunsetenv("GLARV_STAND_IN_RELEASE");
        DropWithAGame::TearDown();
    }
};

TEST_P(DropAnsweredWhileImporting, TheAnswerWaitsForTheRunningWorkerThenIsImported) {
    const EarlyAnswer& c = GetParam();
    const fs::path asked = skinArchive("red.zip");                  // bmw's files: asked, bmw likely
    const fs::path named = skinArchive("pack.zip", "BMW/yellow/");  // names its car: imported by the first run
    start();
    ASSERT_TRUE(dropOnWindow({urlOf(asked), urlOf(named)}));
    ASSERT_TRUE(waitUntil([&] { return importWindow()->asking(); })) << "never asked";
    QProcess* const first = importWindow()->worker();
    ASSERT_EQ(first->state(), QProcess::Running) << "held until released";
    EXPECT_EQ(importWindow()->CarList->currentItem() ? importWindow()->CarList->currentItem()->text() : QString(),
              "bmw");

    if (!c.click.isEmpty()) ASSERT_NO_FATAL_FAILURE(clickCar(c.click));
    press(c.key);
    // Answered: nothing more is asked, and the running worker goes on alone.
    EXPECT_FALSE(importWindow()->asking());
    EXPECT_FALSE(importWindow()->Question->isVisible());
    EXPECT_TRUE(importWindow()->working());
    EXPECT_EQ(importWindow()->worker(), first) << "no run starts while one runs";
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(importWindow()->Button1->text(), "Cancel");
    EXPECT_TRUE(importWindow()->Button1->isEnabled());
    EXPECT_EQ(importLines(), c.linesWhileHeld);
    EXPECT_EQ(library(), kBefore);

    tree.file("downloads/release");
    ASSERT_TRUE(waitUntil([&] { return !importWindow()->working(); })) << "the import never ended";
    EXPECT_EQ(importLines(), c.lines);
    EXPECT_EQ(importWindow()->Label1->text(), "Done");
    EXPECT_FALSE(importWindow()->Question->isVisible());
    EXPECT_FALSE(importWindow()->asking());
    EXPECT_EQ(importWindow()->ProgressBar1->value(), importWindow()->ProgressBar1->maximum());
    EXPECT_EQ(importWindow()->worker()->state(), QProcess::NotRunning);
    std::set<std::string> expected = kBefore;
    for (const auto& skin : c.skins) expected = with(expected, skin);
    EXPECT_EQ(library(), expected);
    closeImportWhenDone();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.reports.isEmpty());
    expectStatusWindowUntouched();
}

INSTANTIATE_TEST_SUITE_P(Drop, DropAnsweredWhileImporting,
                         ::testing::Values(EarlyAnswer{"enter_imports_into_the_likely_car",
                                                       "",
                                                       Qt::Key_Return,
                                                       {"Importing red.zip (1/2)"},
                                                       {"Importing red.zip (1/2)", "Importing pack.zip (2/2)",
                                                        "Imported bmw" + kSep + "yellow", "Importing red.zip (1/2)",
                                                        "Imported bmw" + kSep + "red"},
                                                       {"bmw/yellow", "bmw/red"}},
                                           EarlyAnswer{"another_car_clicked_then_enter",
                                                       "alfa",
                                                       Qt::Key_Enter,
                                                       {"Importing red.zip (1/2)"},
                                                       {"Importing red.zip (1/2)", "Importing pack.zip (2/2)",
                                                        "Imported bmw" + kSep + "yellow", "Importing red.zip (1/2)",
                                                        "Imported alfa" + kSep + "red"},
                                                       {"bmw/yellow", "alfa/red"}},
                                           EarlyAnswer{"escape_skips",
                                                       "",
                                                       Qt::Key_Escape,
                                                       {"Importing red.zip (1/2)", "Skipped red.zip"},
                                                       {"Importing red.zip (1/2)", "Skipped red.zip",
                                                        "Importing pack.zip (2/2)", "Imported bmw" + kSep + "yellow"},
                                                       {"bmw/yellow"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drop, AnArchiveNamingACarGoesThereWhateverCarIsChosen) {
    const fs::path archive = skinArchive("pack.zip", "BMW/yellow/");
    const std::string importing = "Importing " + nameOf(archive) + " (1/1)";
    start();
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));
    closeImportWhenDone();
    EXPECT_EQ(importLines(), (std::vector<std::string>{importing, "Imported bmw" + kSep + "yellow"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));
    // The same archive again: its skin is in bmw already, byte for byte.
    closeImportWhenDone();
    EXPECT_EQ(importLines(), (std::vector<std::string>{importing, "Already in the library bmw" + kSep + "yellow"}))
        << "the import window shows the latest drop's lines";
    EXPECT_EQ(skinList(), std::vector<std::string>{"old"}) << "another car's skins are not listed";
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    EXPECT_EQ(shownSize(), QSize(-1, -1));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(library(), with(kBefore, "bmw/yellow"));
    expectStatusWindowUntouched();
}

// A long line is elided in the middle to the list's width, never scrolled
// sideways; its tooltip and Ctrl+C give it whole. The window stands centred
// over the main window.
TEST_F(Drop, ALongLineFitsTheWindowAndIsWholeInItsTooltipAndWhatCtrlCCopies) {
    const std::string longName = std::string(180, 'w') + " Edition.zip";
    const fs::path archive = skinArchive(longName);
    start();
    fMain->move(20, 100);  // the import window fits on the offscreen screen there
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));
    ASSERT_TRUE(waitUntil([&] { return !importWindow()->working(); }));
    const QPoint offset = importWindow()->frameGeometry().center() - fMain->frameGeometry().center();
    // Within the rounding of odd sizes and the platform's frame.
    EXPECT_LE(std::abs(offset.x()), 2) << offset.x();
    EXPECT_LE(std::abs(offset.y()), 2) << offset.y();
    EXPECT_LE(importWindow()->width(), fMain->width()) << "a long name doesn't widen the window";

    QListWidget* lines = importWindow()->ListBox1;
    const std::string importing = "Importing " + longName + " (1/1)";
    const std::string imported = "Imported alfa" + kSep + longName.substr(0, longName.size() - 4);
    ASSERT_EQ(importLines(), (std::vector<std::string>{importing, imported}));
    EXPECT_EQ(lines->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling";
    for (int row = 0; row < lines->count(); ++row) {
        QListWidgetItem* item = lines->item(row);
        EXPECT_LE(lines->visualItemRect(item).width(), lines->viewport()->width());
        EXPECT_EQ(item->toolTip(), item->text());
    }
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), importing + "\n" + imported) << "none selected: all";
    lines->item(1)->setSelected(true);
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), imported);
    QApplication::clipboard()->clear();
    QTest::keyClick(importWindow()->Button1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), imported) << "from the Close button too";
    closeImportWhenDone();
}

TEST_F(Drop, WhatIsNoLocalFileIsRefusedAtTheDrag) {
    start();
    EXPECT_FALSE(dropOnWindow({QUrl("https://example.com/skin.zip")}));
    EXPECT_FALSE(importWindow()->isVisible());
    expectStatusWindowUntouched();
    EXPECT_EQ(library(), kBefore);
}

// Cancel, and a worker that dies: the window answers throughout, the skins of
// archives already done stay, and the archive in progress is reported.
struct Interruption {
    const char* name;
    bool kill;  // the worker dies instead of being asked to stop
    std::string lastLine;
    friend void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }
};

class DropInterrupted : public Drop, public ::testing::WithParamInterface<Interruption> {};

TEST_P(DropInterrupted, TheArchiveInProgressIsReportedAndTheSkinsDoneStay) {
    const Interruption& c = GetParam();
    const fs::path small = skinArchive("small.zip");
    const fs::path big = bigArchive("big.zip");
    start();
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(small), urlOf(big)}));
    ASSERT_TRUE(waitUntil([&] { return importWindow()->Label1->text().startsWith("Reading big.zip"); }));
    EXPECT_EQ(importWindow()->Label1->text(), "Reading big.zip (2/2)");
    EXPECT_GT(importWindow()->ProgressBar1->value(), 0) << "small.zip's bytes are done";
    if (c.kill) {
        importWindow()->worker()->kill();
    } else {
        ASSERT_EQ(importWindow()->Button1->text(), "Cancel");
        QTest::mouseClick(importWindow()->Button1, Qt::LeftButton);
    }
    closeImportWhenDone();
    if (!c.kill) {
        EXPECT_LT(importWindow()->ProgressBar1->value(), importWindow()->ProgressBar1->maximum())
            << "a cancelled import shown as done";
    }

    EXPECT_EQ(importLines(),
              (std::vector<std::string>{"Importing " + nameOf(small) + " (1/2)", "Imported alfa" + kSep + "small",
                                        "Importing " + nameOf(big) + " (2/2)", c.lastLine}));
    // The skin of the archive done stays and is shown; a killed worker can
    // only leave its temporary folder, never a skin folder.
    std::set<std::string> files = library();
    if (c.kill) {
        std::erase_if(files, [](const std::string& f) {
            std::uint64_t process = 0;
            const std::string folder = f.substr(0, f.find('/', 5)).substr(5);
            return f.starts_with("alfa/") && platform::isTemporaryFolderName(folder, process);
        });
    }
    EXPECT_EQ(files, with(kBefore, "alfa/small"));
    EXPECT_EQ(fMain->currentSkin(), "small");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.reports.isEmpty());
    expectStatusWindowUntouched();
}

INSTANTIATE_TEST_SUITE_P(
    Drop, DropInterrupted,
    ::testing::Values(Interruption{"cancelled", false, "Cancelled big.zip"},
                      Interruption{"worker_killed", true,
                                   "Error big.zip (the import ended unexpectedly; files of it may be left in its "
                                   "car folder)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 7z header of millions of entries keeps libarchive inside one call, where
// the worker hears no stop: Cancel is still answered as a cancel, never with
// the window's kill after its grace period (the worker ends itself, nothing
// of the archive being on disk yet).
TEST_F(Drop, CancelInsideAHeaderOfMillionsOfEntriesIsACancel) {
    const fs::path bomb = tree / "downloads/millions.7z";
    fs::create_directories(bomb.parent_path());
    std::ofstream(bomb, std::ios::binary) << fixtures::sevenZipDeclaringFolders(5'000'000);
    start();
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(bomb)}));
    ASSERT_TRUE(waitUntil([&] { return importWindow()->Label1->text().startsWith("Reading millions.7z"); }));
    QTest::qWait(300);  // into the header
    if (importWindow()->working()) QTest::mouseClick(importWindow()->Button1, Qt::LeftButton);
    closeImportWhenDone();
    const auto lines = importLines();
    ASSERT_EQ(lines.size(), 2u) << lines.back();
    EXPECT_EQ(lines[0], "Importing millions.7z (1/1)");
    // Where the header was read through before the Cancel: its own refusal.
    EXPECT_TRUE(lines[1] == "Cancelled millions.7z" || lines[1] == "Error millions.7z (too many entries)") << lines[1];
    EXPECT_EQ(library(), kBefore);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The worker failing as a worker can, through a stand-in started in its
// place: the window tells the archive's fate in a line, ends with Close
// enabled, and the library holds no more than it should.
struct WorkerFailure {
    const char* name;
    const char* standIn;  // its GLARV_STAND_IN; null: a worker program that isn't there
    bool cancel;          // the player clicks Cancel once the archive is begun
    std::vector<std::string> lines;
    bool leavesTemporaryFolder;
    friend void PrintTo(const WorkerFailure& c, std::ostream* out) { *out << c.name; }
};

class DropWorkerFails : public Drop, public ::testing::WithParamInterface<WorkerFailure> {
protected:
    void TearDown() override {
        qunsetenv("GLARV_STAND_IN");
        Drop::TearDown();
    }

    std::vector<std::string> temporaryFoldersOfAlfa() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(tree / "alfa")) {
            std::uint64_t process = 0;
            const std::string name = entry.path().filename().string();
            if (platform::isTemporaryFolderName(name, process)) found.push_back(name);
        }
        return found;
    }
};

TEST_P(DropWorkerFails, TheWindowSaysSoAndOffersClose) {
    const WorkerFailure& c = GetParam();
    const fs::path archive = skinArchive("red.zip");
    if (c.standIn) {
        qputenv("GLARV_STAND_IN", c.standIn);
        TfImport::useWorkerProgram(standInWorker());
    } else {
        TfImport::useWorkerProgram((tree / "missing" / "GlarvSkinImport").string());
    }
    start();
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));
    if (c.cancel) {
        ASSERT_TRUE(waitUntil([&] { return importWindow()->Label1->text() == "Reading red.zip (1/1)"; }));
        ASSERT_TRUE(waitUntil([&] { return !temporaryFoldersOfAlfa().empty(); }));
        QTest::mouseClick(importWindow()->Button1, Qt::LeftButton);
        EXPECT_EQ(importWindow()->Label1->text(), "Cancelling");
        EXPECT_FALSE(importWindow()->Button1->isEnabled());
    }
    ASSERT_TRUE(waitUntil([&] { return !importWindow()->working(); })) << "the window never ended the import";
    EXPECT_TRUE(importWindow()->Button1->isEnabled());
    EXPECT_EQ(importWindow()->Button1->text(), "Close");
    EXPECT_FALSE(importWindow()->asking()) << "a record outside the batch asks nothing";
    EXPECT_EQ(importLines(), c.lines);
    EXPECT_EQ(temporaryFoldersOfAlfa().size(), c.leavesTemporaryFolder ? 1u : 0u);
    closeImportWhenDone();
    EXPECT_EQ(library(), kBefore);
    EXPECT_TRUE(dialogs.reports.isEmpty());

    if (c.leavesTemporaryFolder) {
        // The next import into that car, by the real worker, removes it: its
        // process has ended, and (as an hour later) nothing in it changed lately.
        for (const auto& name : temporaryFoldersOfAlfa())
            testsupport::makeOld(tree / "alfa" / name, std::chrono::hours(2));
        qunsetenv("GLARV_STAND_IN");
        TfImport::useWorkerProgram(fixtures::importProgram());
        ASSERT_TRUE(dropOnWindow({urlOf(skinArchive("blue.zip"))}));
        closeImportWhenDone();
        EXPECT_EQ(temporaryFoldersOfAlfa(), std::vector<std::string>{});
        EXPECT_EQ(library(), with(kBefore, "alfa/blue"));
    }
    expectStatusWindowUntouched();
}

const std::string kLeft = "; files of it may be left in its car folder)";

INSTANTIATE_TEST_SUITE_P(
    Drop, DropWorkerFails,
    ::testing::Values(WorkerFailure{"ignores_its_closed_input",
                                    "ignores-input",
                                    true,
                                    {"Importing red.zip (1/1)",
                                     "Error red.zip (the import did not stop and was ended" + kLeft},
                                    true},
                      WorkerFailure{"cannot_be_started",
                                    nullptr,
                                    false,
                                    {"Error red.zip (the import program GlarvSkinImport could not be started)"},
                                    false},
                      WorkerFailure{"ends_without_its_last_record",
                                    "no-end",
                                    false,
                                    {"Importing red.zip (1/1)", "Error red.zip (the import ended unexpectedly" + kLeft},
                                    false},
                      WorkerFailure{"crashes_half_way_through",
                                    "crashes",
                                    false,
                                    {"Importing red.zip (1/1)", "Error red.zip (the import ended unexpectedly" + kLeft},
                                    false},
                      WorkerFailure{"prints_what_is_no_record", "garbage", false, {"Importing red.zip (1/1)"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
