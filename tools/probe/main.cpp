// sonfel-probe: plays one address through the radio's own engine, headless, and reports what
// happened, so a deployer can check a station before shipping a server slot table.

#include "allocator_arenas.h"
#include "mpv_engine_factory.h"
#include "mpv_reaper.h"
#include "probe_options.h"
#include "probe_run.h"
#include "wav_sound.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
    limitAllocatorArenas(); // as the radio does: the probe stands for its engines
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const std::optional<ProbeOptions> options = parseProbeOptions(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "sonfel-probe: %s\n%s", qPrintable(error), probeUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(probeUsage, stdout);
        return 0;
    }
    const auto noEngine = [&](const QString &why) {
        std::fprintf(stdout, "error %s\ndecoded 0.0 s of %s\n", qPrintable(why),
                     qPrintable(options->address));
        return 1;
    };
    // Neither engine needs a screen: the picture is drawn into memory on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise

    EngineSettings settings;
    if (!options->systemOutput)
        settings.audioOutput = QStringLiteral("null");
    settings.wavFile = options->wavFile;

    QWidget window;
    window.setWindowTitle(QStringLiteral("sonfel-probe"));
    std::unique_ptr<MediaEngine> engine;
    PlaybackSession *session = nullptr;
    QString failure;
    window.resize(options->video ? QSize(489, 377) : QSize(201, 49));
    auto made = makeMpvEngine(options->video ? EngineKind::VideoEngine : EngineKind::AudioEngine,
                              &window, settings);
    if (auto *madeEngine = std::get_if<0>(&made)) {
        session = (*madeEngine)->session();
        engine = std::move(*madeEngine);
    } else {
        failure = std::get<QString>(made);
    }
    if (!engine)
        return noEngine(QStringLiteral("engine: %1").arg(failure));
    engine->element()->setGeometry(window.rect());
    window.show();

    ProbeRun run(*options, *engine, *session);
    QObject::connect(&run, &ProbeRun::finished, &app,
                     [](int code) { QCoreApplication::exit(code); });
    run.start();
    if (options->hideAfter >= 0)
        QTimer::singleShot(qint64(options->hideAfter * 1000), engine->element(), [&engine] {
            engine->setVisible(false);
            std::printf("hidden\n");
            std::fflush(stdout);
        });
    const int code = app.exec();
    engine.reset();
    if (!options->wavFile.isEmpty() && run.heardSeconds() > 0) {
        waitForDestructions(); // mpv writes the file's header last
        trimWav(options->wavFile, run.heardSeconds());
    }
    return code;
}
