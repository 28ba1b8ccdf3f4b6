#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Quorvel 3.3");
  window.resize(1200, 700);
  window.show();
  return app.exec();
}
