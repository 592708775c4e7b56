// What the player reads about the game's own files the tool keeps: the note
// after an install that couldn't keep some of them, and the skin list's
// tooltip on a kept folder.
#pragma once

#include <QString>

#include <string>

#include "core/install/originals.h"

class QWidget;

// Says what couldn't be kept, why, and what to do; empty when all was kept.
QString unkeptFilesMessage(const core::UnkeptFiles& unkept, const std::string& car);

// Shows it without waiting for an answer (the install is over), in place of
// an earlier one still up.
void showUnkeptFilesMessage(QWidget* parent, const QString& text);

// The tooltip of a kept folder whose files come from `ownerCarFolder` (empty:
// the former version's, of a game folder nobody recorded), the game folder in
// use being `inUseCarFolder`.
QString keptFolderToolTip(const std::string& ownerCarFolder, const std::string& inUseCarFolder);
