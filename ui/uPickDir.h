// The directory picker: a folder tree shown modally; a double click takes the
// selected folder as the game's folder.
#pragma once

#include <QDialog>

class FolderTree;

class TfPickDir : public QDialog {
public:
    explicit TfPickDir(QWidget* parent = nullptr);
    ~TfPickDir() override;

    FolderTree* ShellTreeView1;  // the folder tree, filling the window

    void ShellTreeView1DblClick(QObject* Sender);  // takes the selected folder as GameDir and closes

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

extern TfPickDir* fPickDir;
