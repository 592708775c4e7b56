// drag_source <file>: a small window that drags <file> as a file manager does
// (a file URL) when pressed, and ends once the drag has ended; so that
// scripts/screenshots drops a demo download on the real program under Xvfb.
#include <cstdio>

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

namespace {

class DragSource : public QLabel {
public:
    explicit DragSource(const QString& file) : QLabel(file), file_(file) {
        setWindowTitle(QStringLiteral("drag source"));
        setAlignment(Qt::AlignCenter);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file_)});
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::fprintf(stderr, "drag_source: %s\n", done == Qt::CopyAction ? "dropped" : "not dropped");
        // The target may still ask for the data after the drop.
        QTimer::singleShot(2000, qApp, &QApplication::quit);
    }

private:
    QString file_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    DragSource source(QString::fromLocal8Bit(argv[1]));
    // Bottom right, away from the windows the pictures show.
    source.setGeometry(1040, 900, 220, 100);
    source.show();
    return app.exec();
}
