// Starts the program's three windows in a temporary working directory, as
// the real start-up does, and tears them down after the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include "RecordingDialogs.h"
#include "TempTree.h"
#include "settings.h"
#include "startup.h"
#include "uMain.h"

namespace testsupport {

class WindowFixture : public ::testing::Test {
protected:
    TempTree tree;
    RecordingDialogs& dialogs = testsupport::dialogs();

    void SetUp() override {
        tree.enter();
        dialogs.clear();
        GameDir = core::GameDirRecord{};
    }
    void TearDown() override {
        startup::destroyWindows();
        dialogs.clear();
    }

    void start() {
        startup::createAndShowWindows();
        QCoreApplication::processEvents();
    }

    void writeSettings(const std::string& gameDir) {
        core::GameDirRecord record;
        record.assign(gameDir);
        core::saveSettings(record, (tree / "settings.dat").string());
    }

    // A user's click on the entry of `list` that shows `text`.
    static void clickEntry(QListWidget* list, const QString& text) {
        const auto items = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        const QRect rect = list->visualItemRect(items.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

}  // namespace testsupport
