// The directory picker: a folder tree shown modally; a double click takes the
// selected folder as the game's folder.
#pragma once

#include <QDialog>

class QTreeWidget;

class TfPickDir : public QDialog {
public:
    explicit TfPickDir(QWidget* parent = nullptr);
    ~TfPickDir() override;

    QTreeWidget* ShellTreeView1;

    void ShellTreeView1DblClick(QObject* Sender);
};

extern TfPickDir* fPickDir;
