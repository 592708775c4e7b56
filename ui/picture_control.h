// The preview area: draws its picture at natural size from the top-left
// corner, cut at the edges, the window's colour where the picture doesn't reach.
#pragma once

#include <QWidget>

#include <memory>

#include "core/picture/picture.h"

class PictureControl : public QWidget {
public:
    explicit PictureControl(QWidget* parent = nullptr);
    ~PictureControl() override;

    // Replaces the picture as a whole and redraws.
    void setPicture(std::unique_ptr<core::Picture> picture);
    const core::Picture* picture() const { return picture_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<core::Picture> picture_;
};
