// A folder window of a file manager, as far as a drop onto it goes, for the
// end-to-end tests: files dropped onto it by their URLs are copied into
// FOLDER, as a file manager copies them. It says "ready X Y" (the middle of
// its window on the screen) once it is shown, and "copied NAME" for each file.
// mivo-drop-target FOLDER
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DropTarget final : public QWidget {
 public:
  explicit DropTarget(QString folder) : folder_(std::move(folder)) {
    setWindowTitle("drop target");
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QString source = url.toLocalFile();
      const QString name = QFileInfo(source).fileName();
      if (QFile::copy(source, QDir(folder_).filePath(name))) {
        std::printf("copied %s\n", name.toLocal8Bit().constData());
      } else {
        std::printf("cannot copy %s\n", source.toLocal8Bit().constData());
      }
    }
    std::fflush(stdout);
    event->acceptProposedAction();
  }

 private:
  QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mivo-drop-target FOLDER\n");
    return 2;
  }
  DropTarget target(QString::fromLocal8Bit(argv[1]));
  target.resize(240, 180);
  target.move(700, 120);
  target.show();
  // Once the window manager has placed it.
  QTimer::singleShot(500, &target, [&target] {
    const QPoint middle = target.mapToGlobal(target.rect().center());
    std::printf("ready %d %d\n", middle.x(), middle.y());
    std::fflush(stdout);
  });
  return QApplication::exec();
}
