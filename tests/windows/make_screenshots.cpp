// Writes a picture of each window, as created, to the folder given: radio.png, video.png,
// album.png. Run under Xvfb by the "screenshots" build target.

#include "mpv_engine_factory.h"
#include "window_factory.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // as the program does, for libmpv
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The players as the listener sees them, idle.
    EngineFactory &engines = mpvEngineFactory();
    NullEvents events;
    for (const WindowDesign *d : design::all()) {
        WindowCreation created = createWindow(d->id, engines, events);
        auto *made = std::get_if<std::unique_ptr<CatalogueWindow>>(&created);
        if (!made) {
            std::fprintf(stderr, "%s window could not be created\n", qPrintable(d->name));
            return 1;
        }
        CatalogueWindow *window = made->get();
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        QTest::qWait(300); // the engines draw their idle displays
        const QString file = folder.filePath(d->name + ".png");
        // From the screen: what the X server shows, as a listener sees it.
        if (!window->screen()->grabWindow(window->winId()).save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
