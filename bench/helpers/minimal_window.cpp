// The start-up floor: the least a Qt 6 Widgets program does to put a window on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(480, 360);
    window.show();
    return app.exec();
}
