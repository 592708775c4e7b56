// Starts the program's three windows in a temporary working directory, as
// the real start-up does, and tears them down after the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

#include "tests/support/RecordingDialogs.h"
#include "ui/SkinListBox.h"
#include "tests/support/TempTree.h"
#include "core/settings.h"
#include "app/startup.h"
#include "ui/uMain.h"
#include "ui/uPickDir.h"
#include "ui/uStatus.h"

namespace testsupport {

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

    // A user's click on the entry of `list` that shows `text`.
    static void clickEntry(SkinListBox* list, const QString& text) {
        const int row = list->rowOf(text);
        ASSERT_GE(row, 0) << text.toStdString();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

}  // namespace testsupport
