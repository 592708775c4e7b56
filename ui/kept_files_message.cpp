/*
 * Words what the user is told about game files that could not be kept during an install, and about
 * the folder where kept files lie. unkeptFilesMessage chooses a cause and a matching remedy and
 * puts the affected names between them; showUnkeptFilesMessage displays a finished text without
 * waiting for the answer. keptFolderToolTip stands apart from both and names the game folder that
 * the kept files came from, found from the car folder's path alone.
 */
#include "ui/kept_files_message.h"

#include <QMessageBox>
#include <QStringList>
#include <QWidget>

#include "core/shared/error_cause.h"
#include "ui/feedback.h"
#include "ui/shown_text.h"

namespace {

constexpr int kNamesShown = 3;
constexpr char kMessageName[] = "unkeptFilesMessage";

QString namesOf(const std::vector<std::string>& names) {
    QStringList shown;
    // Five names a to e give "a, b, c and 2 more"; three or fewer are listed in full with no
    // ending.
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) shown << text::fromNative(names[i]);
    QString list = shown.join(QStringLiteral(", "));
    if (names.size() > kNamesShown) list += QStringLiteral(" and %1 more").arg(names.size() - kNamesShown);
    return list;
}

// The game folder's own name: the car folder is <game>/Cars/<car>.
QString gameFolderName(const std::string& carFolder) {
    std::string path = carFolder;
    // Returns the last name and shortens the path to what stood before it. A path without a
    // separator is returned whole and becomes empty, so later cuts return empty names.
    const auto cutLastName = [&path] {
        while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
        const auto at = path.find_last_of("/\\");
        std::string last = at == std::string::npos ? path : path.substr(at + 1);
        path.resize(at == std::string::npos ? 0 : at);
        return last;
    };
    // For "D:/Games/Foo/Cars/bar" the cuts give "bar", "Cars" and then "Foo". For "D:/Cars/bar"
    // the third gives "D:", which the test below turns into "D:/".
    cutLastName();
    cutLastName();
    std::string name = cutLastName();
    // A game at a drive's root has no name of its own: the drive's.
    if (name.empty() || name.back() == ':') name = carFolder.substr(0, carFolder.find_first_of("/\\") + 1);
    return text::fromNative(name);
}

}  // namespace

QString unkeptFilesMessage(const core::UnkeptFiles& unkept, const std::string& car) {
    // An empty text means there is nothing to report.
    if (unkept.names.empty()) return {};
    const QString carName = text::fromNative(car);
    QString why, whatToDo;
    // There is no default branch: a new KeepFailure value needs its own case, or the message
    // begins with a bare colon.
    switch (unkept.reason) {
    case core::KeepFailure::ReadOnly:
        why = QStringLiteral("The library folder of %1 is read-only, or you may not write into it").arg(carName);
        whatToDo = QStringLiteral(
            "Give it write rights, or move the library to a folder you may write into, "
            "and install again.");
        break;
    case core::KeepFailure::DiskFull:
        why = QStringLiteral("The drive of the library folder of %1 is full").arg(carName);
        whatToDo = QStringLiteral("Make room on that drive, and install again.");
        break;
    case core::KeepFailure::NameRefused:
        why = QStringLiteral("The drive of the library folder of %1 doesn't take the names of the game's files")
                  .arg(carName);
        whatToDo = QStringLiteral(
            "Move the library to a drive that takes them, such as the game's drive, "
            "and install again.");
        break;
    case core::KeepFailure::Other:
        why = QStringLiteral("The library folder of %1 could not be written into").arg(carName);
        whatToDo = QStringLiteral("Check that folder and its drive, and install again.");
        break;
    }
    // Keeping reads the game's file, which the running game may hold.
    if (core::isHeldByAnotherProgram(unkept.error)) {
        why =
            QStringLiteral("Another program, the game if it is running, is using the game's files of %1").arg(carName);
        whatToDo = QStringLiteral("Close the game, and install again.");
    }
    const qsizetype count = static_cast<qsizetype>(unkept.names.size());
    // The names are filled in last, since a file name containing "%1" would be taken for a place
    // marker by a later arg().
    const QString what = count == 1 ? QStringLiteral(
                                          "1 of the game's files could not be kept, so it was not "
                                          "replaced (%1).")
                                          .arg(namesOf(unkept.names))
                                    : QStringLiteral(
                                          "%1 of the game's files could not be kept, so they were not "
                                          "replaced (%2).")
                                          .arg(count)
                                          .arg(namesOf(unkept.names));
    return why + QStringLiteral(": ") + what + QLatin1Char(' ') + whatToDo;
}

void showUnkeptFilesMessage(QWidget* parent, const QString& text) {
    // The box of an earlier install is found by its object name and removed first, so messages
    // don't pile up on one parent. The parent must not be null.
    delete parent->findChild<QMessageBox*>(QLatin1String(kMessageName));
    auto* box = new QMessageBox(QMessageBox::Warning, feedback::title(), text, QMessageBox::Ok, parent);
    box->setObjectName(QLatin1String(kMessageName));
    // open() returns at once, so the box has to outlive this function and delete itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString keptFolderToolTip(const std::string& ownerCarFolder, const std::string& inUseCarFolder) {
    if (ownerCarFolder.empty()) return QStringLiteral("The game's own files of this car, kept by an earlier version");
    // Both texts go into a single arg() call, which leaves a "%2" inside a folder name alone. The
    // paths are compared as plain strings, so callers must pass both in the same spelling for a
    // match.
    return QStringLiteral("The game's own files of this car from the game folder \"%1\"%2")
        .arg(gameFolderName(ownerCarFolder), ownerCarFolder == inUseCarFolder
                                                 ? QStringLiteral(", the one picked now")
                                                 : QStringLiteral(", not the one picked now"));
}
