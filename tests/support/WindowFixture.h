// Starts the program's three windows in a temporary working directory, as
// the real start-up does, and tears them down after the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <memory>

#include "tests/support/RecordingDialogs.h"
#include "tests/support/TempTree.h"
#include "core/shared/settings.h"
#include "app/startup.h"
#include "ui/picture_control.h"
#include "ui/skin_list_box.h"
#include "ui/uMain.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace testsupport {

// The middle of the entry of `list` that shows `text`, in its viewport.
inline QPoint entryCentre(const SkinListBox& list, const QString& text) {
    const int row = list.rowOf(text);
    EXPECT_GE(row, 0) << text.toStdString();
    return list.visualRect(list.model()->index(row, 0)).center();
}

class WindowFixture : public ::testing::Test {
protected:
    TempTree tree;
    RecordingDialogs& dialogs = testsupport::dialogs();
    std::unique_ptr<TfMain> fMain;  // as the program holds it

    void SetUp() override {
        tree.enter();
        dialogs.clear();
    }
    void TearDown() override {
        fMain.reset();
        dialogs.clear();
    }

    void start() {
        fMain = startup::createAndShowWindows();
        QCoreApplication::processEvents();
    }

    void writeSettings(const std::string& gameDir) {
        core::GameDirRecord record;
        record.assign(gameDir);
        core::saveSettings(record, (tree / "settings.dat").string());
    }

    // The user's choice of `car` in the car list, by the keyboard.
    void chooseCar(const QString& car) {
        fMain->ComboBox1->setFocus();
        while (fMain->ComboBox1->currentText() != car) {
            const int before = fMain->ComboBox1->currentIndex();
            QTest::keyClick(fMain->ComboBox1, Qt::Key_Down);
            ASSERT_NE(fMain->ComboBox1->currentIndex(), before) << "no car " << car.toStdString();
        }
    }

    // The status window's lines, top down.
    QStringList statusLines() const {
        QStringList lines;
        // The status window makes its list when first shown or filled.
        if (fMain->fStatus->ListBox1 == nullptr) return lines;
        for (int row = 0; row < fMain->fStatus->ListBox1->count(); ++row)
            lines << fMain->fStatus->ListBox1->item(row)->text();
        return lines;
    }

    // The preview's picture size; (-1, -1) while none is shown.
    QSize shownSize() const {
        const auto* picture = fMain->Image1->picture();
        return picture ? QSize(picture->width(), picture->height()) : QSize(-1, -1);
    }

    // A user's click on the entry of `list` that shows `text`.
    static void clickEntry(SkinListBox* list, const QString& text) {
        ASSERT_GE(list->rowOf(text), 0) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entryCentre(*list, text));
    }
};

}  // namespace testsupport
