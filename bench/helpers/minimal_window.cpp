// The start-up floor: the least a Qt 6 Widgets program does to put a window on the screen.
// With --text it also shows one line of Chinese in the radio's font under a one-menu bar: the
// least a window that shows Chinese text does (fontconfig's set-up, the CJK face, a menu bar).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
        QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar); // as the radio: no bus call
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("floor"));
        window.menuBar()->addMenu(QStringLiteral("音乐台"))->addAction(QStringLiteral("香港电台"));
        window.setCentralWidget(new QLabel(QStringLiteral("正在播放：香港电台")));
        window.resize(480, 360);
        window.show();
        return app.exec();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(480, 360);
    window.show();
    return app.exec();
}
