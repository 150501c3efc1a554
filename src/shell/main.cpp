#include "allocator_arenas.h"
#include "mpv_engine_factory.h"
#include "shell.h"

#include <QApplication>
#include <QFont>

#include <clocale>

int main(int argc, char **argv)
{
    limitAllocatorArenas();
    // Made first: its check of libmpv runs while the application is being made. The window goes
    // on the screen first; libmpv is opened behind it.
    MpvEngineFactory engines({}, PlayerStart::WhenLibraryOpens);
    // The program takes no arguments: Qt would read its own options (-style, -reverse,
    // -qwindowtitle, -platform ...) from them. Only the program's name is passed on; the
    // platform still comes from the environment (QT_QPA_PLATFORM), as the desktop sets it.
    int qtArgc = argc > 0 ? 1 : 0;
    char *qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication app(qtArgc, qtArgv);
    // libmpv needs the C numeric locale, which QApplication has just replaced.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Sonfel"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
#ifdef SONFEL_APP_ID
    // Lets the desktop match the windows to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(SONFEL_APP_ID));
#endif
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/guitar.ico")));
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    // The menus belong in the windows' own menu bars. Otherwise every menu bar first asks the
    // session bus, with a call that waits for the answer, whether a global menu is there.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The shell decides when the program ends: hidden windows still count.
    app.setQuitOnLastWindowClosed(false);

    MessageBoxReporter reporter;
    Shell shell(engines, reporter);
    QObject::connect(&shell, &Shell::finished, &app, [] { QCoreApplication::exit(0); });
    if (!shell.start())
        return 1;
    return app.exec();
}
