// A library for browsing: the fallback preview and an empty game folder
// record beside the car folders each test makes, and what the two lists show.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

#include "tests/support/ReaddirOrder.h"
#include "tests/support/WindowFixture.h"
#include "tools/JpegWriter.h"
#include "ui/skin_list_box.h"

namespace testsupport {

class Browsing : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        tree.file("no_screen.jpg", fixtures::makeJpeg(64, 48, 0x808080));
        tree.file("settings.dat", std::string(101, '\0'));
    }
};

inline QStringList entries(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
}

inline QStringList entries(const SkinListBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->textAt(i);
    return names;
}

// The entries a list of `folder`'s folders shows, in the file system's order:
// the names as the platform's narrow encoding reads.
inline QStringList folderEntries(const std::filesystem::path& folder, bool skipHidden) {
    QStringList shown;
    for (const std::string& name :
         foldersInReaddirOrder(folder, [&](const std::string& n) { return !(skipHidden && n.front() == '.'); })) {
        shown << QString::fromLocal8Bit(name);
    }
    return shown;
}

}  // namespace testsupport
