// Archives dropped on the main window: real drag and drop events delivered to
// the window as the window system delivers them, then what the user sees (the
// status window, the skin list, the preview, a message) and what is on disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <set>
#include <string>
#include <vector>

#include "core/picture.h"
#include "platform/fs.h"
#include "tests/support/StrayFiles.h"
#include "tests/support/WindowFixture.h"
#include "tools/ArchiveWriter.h"
#include "tools/JpegWriter.h"
#include "ui/PictureControl.h"
#include "ui/SkinListBox.h"
#include "ui/uStatus.h"

namespace {

namespace fs = std::filesystem;
using fixtures::ArchiveFormat;
using fixtures::ArchiveItem;

const std::string kSep(1, platform::kSeparator);

class Drop : public testsupport::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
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

    void chooseCar(const QString& car) {
        fMain->ComboBox1->setFocus();
        while (fMain->ComboBox1->currentText() != car) {
            const int before = fMain->ComboBox1->currentIndex();
            QTest::keyClick(fMain->ComboBox1, Qt::Key_Down);
            ASSERT_NE(fMain->ComboBox1->currentIndex(), before) << "no car " << car.toStdString();
        }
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

    // As text that a failure prints readably.
    std::vector<std::string> statusLines() const {
        std::vector<std::string> lines;
        // The status window makes its list when first shown or filled.
        if (fMain->fStatus->ListBox1 == nullptr) return lines;
        for (int row = 0; row < fMain->fStatus->ListBox1->count(); ++row)
            lines.push_back(fMain->fStatus->ListBox1->item(row)->text().toStdString());
        return lines;
    }

    std::vector<std::string> skinList() const {
        std::vector<std::string> names;
        for (int row = 0; row < fMain->ListBox1->count(); ++row) names.push_back(fMain->ListBox1->nameAt(row));
        return names;
    }

    QSize shownSize() const {
        const auto* picture = fMain->Image1->picture();
        return picture ? QSize(picture->width(), picture->height()) : QSize(-1, -1);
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

    EXPECT_EQ(statusLines(), std::vector<std::string>{"Imported alfa" + kSep + "Red Stripes"});
    EXPECT_TRUE(fMain->fStatus->isVisible());
    EXPECT_EQ(library(), with(kBefore, "alfa/Red Stripes"));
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
    tree.file("downloads/notes.txt", "not an archive");
    start();
    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(first), urlOf(tree / "downloads/notes.txt"), urlOf(second)}));

    EXPECT_EQ(statusLines(), (std::vector<std::string>{"Imported alfa" + kSep + "blue", "Not an archive notes.txt",
                                                       "Imported alfa" + kSep + "old (2)"}));
    EXPECT_EQ(library(), with(with(kBefore, "alfa/blue"), "alfa/old (2)"));
    EXPECT_EQ(fMain->currentSkin(), "blue") << "the first new skin is selected";
    EXPECT_EQ(shownSize(), QSize(120, 80));
}

TEST_F(Drop, WithNoCarChosenAndNoneNamedTheUserIsAskedAndNothingIsWritten) {
    const fs::path archive = skinArchive("red.zip");
    start();
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));

    EXPECT_EQ(dialogs.messages, QStringList{"Choose a car first, then drop the archive again."});
    EXPECT_EQ(library(), kBefore);
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_TRUE(statusLines().empty());
}

TEST_F(Drop, AnArchiveNamingACarGoesThereWhateverCarIsChosen) {
    const fs::path archive = skinArchive("pack.zip", "BMW/yellow/");
    start();
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Imported bmw" + kSep + "yellow"});
    EXPECT_TRUE(dialogs.messages.isEmpty());

    chooseCar("alfa");
    ASSERT_TRUE(dropOnWindow({urlOf(archive)}));
    // The same archive again: its skin is in bmw already, byte for byte.
    EXPECT_EQ(statusLines(), std::vector<std::string>{"Already in the library bmw" + kSep + "yellow"})
        << "the status window shows the latest drop's lines";
    EXPECT_EQ(skinList(), std::vector<std::string>{"old"}) << "another car's skins are not listed";
    EXPECT_EQ(fMain->ListBox1->selectedIndex(), -1);
    EXPECT_EQ(shownSize(), QSize(-1, -1));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(library(), with(kBefore, "bmw/yellow"));
}

TEST_F(Drop, WhatIsNoLocalFileIsRefusedAtTheDrag) {
    start();
    EXPECT_FALSE(dropOnWindow({QUrl("https://example.com/skin.zip")}));
    EXPECT_FALSE(fMain->fStatus->isVisible());
    EXPECT_EQ(library(), kBefore);
}

}  // namespace
