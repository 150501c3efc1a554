// The program's own engine factory, the one main() hands to the shell, must give the libmpv
// players: every hostile case and stress run above is only worth what the program really uses.

#include "audio_engine.h"
#include "mpv_engine_factory.h"
#include "radio_under_test.h"
#include "video_engine.h"

#include <QtTest>

class ProgramEnginesTest : public QObject {
    Q_OBJECT
private slots:
    void defaultFactoryMakesTheLibmpvEngines_data();
    void defaultFactoryMakesTheLibmpvEngines();
};

void ProgramEnginesTest::defaultFactoryMakesTheLibmpvEngines_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("audio engine") << int(EngineKind::AudioEngine);
    QTest::newRow("video engine") << int(EngineKind::VideoEngine);
}

void ProgramEnginesTest::defaultFactoryMakesTheLibmpvEngines()
{
    QFETCH(int, kind);
    prepareForMpv();
    QWidget parent;
    EngineCreation made = mpvEngineFactory().create(EngineKind(kind), &parent);
    auto *engine = std::get_if<std::unique_ptr<MediaEngine>>(&made);
    QVERIFY(engine && *engine);
    const bool libmpv =
        dynamic_cast<AudioEngine *>(engine->get()) || dynamic_cast<VideoEngine *>(engine->get());
    QVERIFY(libmpv);
}

QTEST_MAIN(ProgramEnginesTest)
#include "tst_program_engines.moc"
