// sonfel-stations: serves every address of the radio's catalogue on the hosts of the build's
// server slot table, as the original stations did. Prints "ready" once every server listens;
// ends on SIGTERM or SIGINT. Ports below 1024 need root or a private network namespace.

#include "media_library.h"
#include "server_slots.h"
#include "station_plan.h"
#include "station_simulator.h"

#include <QAbstractEventDispatcher>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <gst/gst.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// Turns SIGTERM and SIGINT into a quit of the event loop.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The RTSP servers live on GLib's default main context. Qt's GLib dispatcher runs it; any
// other dispatcher gets it pumped from a timer.
void runGlibContext(QCoreApplication &app)
{
    const QByteArray dispatcher = app.eventDispatcher()->metaObject()->className();
    if (dispatcher.contains("Glib"))
        return;
    auto *timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, [] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    });
    timer->start(5);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "sonfel-stations: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sonfel-stations"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves every stream of the catalogue."));
    parser.addHelpOption();
    const QCommandLineOption mediaPlan(QStringLiteral("media-plan"),
                                       QStringLiteral("Print the media list and exit."));
    const QCommandLineOption mediaDir(QStringLiteral("media-dir"),
                                      QStringLiteral("Folder of the generated media."),
                                      QStringLiteral("dir"), QStringLiteral(SONFEL_STATIONS_MEDIA));
    parser.addOptions({mediaPlan, mediaDir});
    parser.process(app);

    const StationPlan plan = stationPlan(serverSlots());
    if (!plan.problems.isEmpty())
        return fail(plan.problems.join(QLatin1Char('\n')));
    if (parser.isSet(mediaPlan)) {
        const QByteArray text = mediaPlanText(plan);
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    MediaLibrary media;
    QString error;
    if (!media.load(plan, parser.value(mediaDir), &error))
        return fail(error);

    std::signal(SIGPIPE, SIG_IGN);
    quitOnSignals(app);
    runGlibContext(app);
    int status = 0;
    {
        StationSimulator simulator(plan, media);
        if (!simulator.listen(&error))
            return fail(error + QStringLiteral(" (ports below 1024 need root or a private network: "
                                               "unshare --user --map-root-user --net)"));
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        status = app.exec();
    }
    return status;
}
