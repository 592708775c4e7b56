// A skin library as strangers' archives leave it, driven through the real main
// window: every skin is selected with the mouse and installed from the menu.
// Nothing may wait, crash, or pass a named pipe, a device or a link that leads
// nowhere as copied; the game gets exactly the regular files, byte for byte.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/picture/picture.h"
#include "tests/support/RunInChild.h"
#include "tests/support/Portable.h"
#include "tests/support/WindowFixture.h"
#include "tools/JpegWriter.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/uStatus.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

constexpr QSize kFallback(64, 48);

struct SkinCase {
    std::string skin;
    QSize preview;   // the picture shown once the skin is selected
    Lines iniLines;  // in any order: the order is the file system's
    Lines textureLines;
    bool needsUnprivilegedUser = false;  // holds a file that only root could read
};

class HostileLibrary : public testsupport::WindowFixture {
protected:
    std::vector<SkinCase> cases;
    // The game's files after every install: relative path and content.
    std::vector<std::pair<std::string, std::string>> installed;

    fs::path skin(const std::string& name) const { return tree / ("car/" + name); }

    // A regular file of the skin whose content names it, expected in the game.
    void regular(const std::string& skinName, const std::string& relative) {
        const std::string content = "bytes of " + skinName + "/" + relative + std::string(3000, '\x5a');
        tree.file("car/" + skinName + "/" + relative, content);
        const std::string name = fs::path(relative).filename().string();
        installed.emplace_back(relative.find("textures/") == 0 ? "textures/" + name : name, content);
    }

    void SetUp() override {
        WindowFixture::SetUp();
        tree.file("no_screen.jpg", fixtures::makeJpeg(kFallback.width(), kFallback.height(), 0x808080));
        // Hidden, so that the car list holds the one car.
        tree.folder(".game/Cars/car/textures");
        writeSettings((tree / ".game").string());

        // Named pipes: opening one for reading waits for a writer.
        tree.folder("car/pipes/textures");
        testsupport::makeFifo(skin("pipes/screen.jpg"));
        testsupport::makeFifo(skin("pipes/pipe.ini"));
        testsupport::makeFifo(skin("pipes/textures/pipe.dds"));
        regular("pipes", "textures/after_pipe.dds");
        cases.push_back({"pipes", kFallback, {"Error pipe.ini"}, {"Error pipe.dds", "Copied after_pipe.dds"}});

        // Devices: a copy of /dev/zero never ends, /dev/null reads as nothing.
        tree.folder("car/devices/textures");
        fs::create_symlink("/dev/zero", skin("devices/screen.jpg"));
        fs::create_symlink("/dev/null", skin("devices/null.ini"));
        fs::create_symlink("/dev/zero", skin("devices/textures/zero.dds"));
        regular("devices", "textures/after_zero.dds");
        cases.push_back({"devices", kFallback, {"Error null.ini"}, {"Error zero.dds", "Copied after_zero.dds"}});

        // Links that lead nowhere: loops and a dangling one.
        tree.folder("car/links/textures");
        fs::create_symlink("screen.jpg", skin("links/screen.jpg"));
        fs::create_symlink("loop_b.ini", skin("links/loop_a.ini"));
        fs::create_symlink("loop_a.ini", skin("links/loop_b.ini"));
        fs::create_symlink("loop.dds", skin("links/textures/loop.dds"));
        fs::create_symlink("gone.dds", skin("links/textures/dangling.dds"));
        // A link to a regular file is that file.
        regular("links", "textures/target.dds");
        fs::create_symlink("target.dds", skin("links/textures/alias.dds"));
        installed.emplace_back("textures/alias.dds", installed.back().second);
        cases.push_back({"links",
                         kFallback,
                         {"Error loop_a.ini", "Error loop_b.ini"},
                         {"Error loop.dds", "Error dangling.dds", "Copied target.dds", "Copied alias.dds"}});

        // Folders under the names of files: skipped without a line.
        tree.folder("car/folders/screen.jpg");
        tree.folder("car/folders/x.ini");
        tree.folder("car/folders/textures/x.dds");
        regular("folders", "plain.ini");
        cases.push_back({"folders", kFallback, {"Copied plain.ini"}, {}});

        // Empty files are files: copied as they are.
        tree.file("car/empty/screen.jpg", fixtures::makeJpeg(120, 80, 0xff0000));
        tree.file("car/empty/empty.ini");
        tree.file("car/empty/textures/empty.dds");
        installed.emplace_back("empty.ini", "");
        installed.emplace_back("textures/empty.dds", "");
        cases.push_back({"empty", QSize(120, 80), {"Copied empty.ini"}, {"Copied empty.dds"}});

        // A texture the user may not read; root reads everything, so as root
        // this skin is installed by a child process running as nobody.
        tree.file("car/locked/screen.jpg", fixtures::makeJpeg(30, 20, 0x00ff00));
        tree.file("car/locked/textures/secret.dds", "secret");
        fs::permissions(skin("locked/textures/secret.dds"), fs::perms::none);
        regular("locked", "textures/readable.dds");
        cases.push_back({"locked", QSize(30, 20), {}, {"Error secret.dds", "Copied readable.dds"}, true});

        // Names with a line break and a backslash, which are plain bytes here;
        // the preview is a link to a picture elsewhere.
        tree.file(".pictures/elsewhere.jpg", fixtures::makeJpeg(40, 30, 0x0000ff));
        tree.folder("car/new\nline/textures");
        fs::create_symlink(tree / ".pictures/elsewhere.jpg", skin("new\nline/screen.jpg"));
        regular("new\nline", "two\nlines.ini");
        regular("new\nline", "textures/back\\slash.dds");
        cases.push_back({"new\nline", QSize(40, 30), {"Copied two\nlines.ini"}, {"Copied back\\slash.dds"}});

        // A preview larger than a decode may hold is not read at all (a
        // sparse file: it takes no room on the disk).
        tree.folder("car/back\\slash");
        tree.file("car/back\\slash/screen.jpg");
        fs::resize_file(skin("back\\slash/screen.jpg"), core::Picture::kDecodeMemoryBudget + 1);
        regular("back\\slash", "c:\\windows\\x.ini");
        cases.push_back({"back\\slash", kFallback, {"Copied c:\\windows\\x.ini"}, {}});
    }

    void selectWithTheMouse(const std::string& name) {
        SkinListBox* list = fMain->ListBox1;
        int row = -1;
        for (int i = 0; i < list->count(); ++i) {
            if (list->nameAt(i) == name) row = i;
        }
        ASSERT_GE(row, 0) << name;
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        ASSERT_EQ(list->selectedIndex(), row) << name;
    }

    // The status lines as the file system's bytes, which the names are.
    Lines statusBytes() const {
        Lines lines;
        for (const QString& line : statusLines()) lines.push_back(line.toLocal8Bit().toStdString());
        return lines;
    }

    // Action > Install, as nobody when this process is root and the skin
    // needs it: the child sends its status lines back through a pipe.
    Lines installThroughTheMenu(bool unprivileged) {
        if (!unprivileged || !testsupport::runningAsRoot()) {
            fMain->CopySkin1->trigger();
            return statusBytes();
        }
        for (const char* folder : {".game/Cars/car", ".game/Cars/car/textures"}) {
            fs::permissions(tree / folder, fs::perms::all);
        }
        int channel[2];
        if (::pipe(channel) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const int code = testsupport::runUnprivileged([&] {
            ::close(channel[0]);
            fMain->CopySkin1->trigger();
            std::string joined;
            for (const auto& line : statusBytes()) joined += line + '\0';
            return ::write(channel[1], joined.data(), joined.size()) == static_cast<ssize_t>(joined.size()) ? 0 : 1;
        });
        ::close(channel[1]);
        std::string joined;
        char buffer[4096];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) joined.append(buffer, n);
        ::close(channel[0]);
        EXPECT_EQ(code, 0) << "the unprivileged install";
        Lines lines;
        for (std::size_t start = 0, end; (end = joined.find('\0', start)) != std::string::npos; start = end + 1) {
            lines.push_back(joined.substr(start, end - start));
        }
        return lines;
    }
};

Lines sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(HostileLibrary, EverySkinPreviewsAndInstallsWithoutWaitingAndCopiesOnlyRegularFiles) {
    SKIP_ON_WINDOWS("named pipes, devices and symbolic links of a POSIX file system");
    // Before the mend, the first named pipe froze the program for good.
    testsupport::Watchdog watchdog(150);
    start();
    chooseCar("car");
    ASSERT_EQ(fMain->currentCar(), "car");
    ASSERT_EQ(fMain->ListBox1->count(), static_cast<int>(cases.size()));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin);
        selectWithTheMouse(c.skin);
        EXPECT_EQ(shownSize(), c.preview);
        fMain->Image1->grab();  // the first draw decodes
        QCoreApplication::processEvents();

        const Lines lines = installThroughTheMenu(c.needsUnprivilegedUser);
        // The .ini pass's lines come first, each pass in the file system's order.
        ASSERT_EQ(lines.size(), c.iniLines.size() + c.textureLines.size()) << testing::PrintToString(lines);
        const auto split = lines.begin() + static_cast<std::ptrdiff_t>(c.iniLines.size());
        EXPECT_EQ(sorted(Lines(lines.begin(), split)), sorted(c.iniLines));
        EXPECT_EQ(sorted(Lines(split, lines.end())), sorted(c.textureLines));
    }
    EXPECT_TRUE(dialogs.reports.isEmpty()) << dialogs.reports.join('|').toStdString();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

    // Exactly the regular files, as regular files, with their bytes.
    const fs::path game = tree / ".game/Cars/car";
    Lines expectedNames{"textures"}, expectedTextures;
    for (const auto& [relative, content] : installed) {
        if (relative.find("textures/") == 0) expectedTextures.push_back(relative.substr(9));
        else expectedNames.push_back(relative);
        const fs::path copy = game / relative;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << relative;
        EXPECT_EQ(testsupport::readFile(copy), content) << relative;
    }
    EXPECT_EQ(testsupport::namesIn(game), sorted(expectedNames));
    EXPECT_EQ(testsupport::namesIn(game / "textures"), sorted(expectedTextures));
}

}  // namespace
