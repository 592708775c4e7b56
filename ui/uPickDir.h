// The directory picker: a folder tree shown modally; a double click takes the
// selected folder as the game's folder.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class FolderTree;

class TfPickDir : public QDialog {
public:
    explicit TfPickDir(QWidget* parent = nullptr);
    ~TfPickDir() override;

    FolderTree* ShellTreeView1;  // the folder tree, filling the window

    void ShellTreeView1DblClick(QObject* Sender);  // takes the selected folder and closes

    // Shows the picker modally; the folder a double click took, or nothing
    // when it was closed otherwise.
    std::optional<std::string> pick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<std::string> picked_;
};
