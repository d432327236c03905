// The reference for bench_startup: a bare Qt Widgets window of the main
// window's size, a QMainWindow of 761 x 413 holding one QLabel of text.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(761, 413);
    window.setCentralWidget(new QLabel(QStringLiteral("Flatora It!")));
    window.show();
    return app.exec();
}
