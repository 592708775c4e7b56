#include "ui/picture_control.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "ui/feedback.h"

PictureControl::PictureControl(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

PictureControl::~PictureControl() = default;

void PictureControl::setPicture(std::unique_ptr<core::Picture> picture) {
    picture_ = std::move(picture);
    update();
}

void PictureControl::paintEvent(QPaintEvent* event) {
    if (!picture_) return;
    if (!picture_->decodeAttempted()) {
        // A modal report inside a paint would re-enter painting: tell the user
        // after it. The picture keeps the rows that decoded and won't retry.
        try {
            picture_->decode();
        } catch (const std::exception& e) {
            feedback::reportFailureLater(e.what());
        }
    }
    const int rows = picture_->decodedRows();
    if (rows <= 0 || picture_->width() <= 0) return;
    const QImage image(reinterpret_cast<const uchar*>(picture_->pixels()), picture_->width(), rows,
                       static_cast<qsizetype>(picture_->width()) * 4, QImage::Format_RGB32);
    QPainter painter(this);
    const QRect area = event->rect() & image.rect();
    if (!area.isEmpty()) painter.drawImage(area.topLeft(), image, area);
}
