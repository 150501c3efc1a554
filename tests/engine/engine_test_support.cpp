/*
 * Makes test media by running external encoders, builds engines from settings that need no sound
 * device, and measures the sound they wrote. The media makers compose argument lists for one
 * runner and fail as soon as a step does. The engine makers turn a creation error into a logged
 * message and a null pointer. Reading a player property turns a callback into a blocking call by
 * means of a nested event loop.
 */
#include "engine_test_support.h"

#include "mpv_player.h"
#include "wav_sound.h"

#include <QEventLoop>
#include <QTimer>

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QtEndian>
#include <QtTest>

#include <clocale>
#include <cmath>

namespace EngineTest {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot start or runs past 60 seconds fails the first test; a crash and a
    // nonzero exit code are caught by the other two. Merged channels put its error text in the
    // log.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' '))
                             << "failed:" << process.readAll();
        return false;
    }
    return true;
}

namespace {

QStringList ffmpeg()
{
    return {QStringLiteral("-loglevel"), QStringLiteral("error"), "-y"};
}

QStringList sine(int hz, double seconds, int rate)
{
    // For 440 Hz, 2 seconds and rate 44100 this gives
    // sine=frequency=440:sample_rate=44100:duration=2.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                .arg(hz)
                .arg(rate)
                .arg(seconds)};
}

} // namespace

bool makeToneMp3(const QString &path, int hz, double seconds)
{
    return run(QStringLiteral("ffmpeg"), ffmpeg() + sine(hz, seconds, 44100) +
                                             QStringList{"-ac", "2", "-c:a", "libmp3lame", "-b:a",
                                                         "128k", "-write_xing", "0", path});
}

QByteArray toneMp3Bytes(const QString &path, int hz, double seconds)
{
    QFile file(path);
    if (!makeToneMp3(path, hz, seconds) || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool makeSpeechMp3(const QString &path, const QString &text)
{
    const QString wav = path + QStringLiteral(".wav");
    // Each step runs only if the one before it succeeded, so the intermediate WAV is removed only
    // after the MP3 is made.
    return run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) &&
           run(QStringLiteral("ffmpeg"),
               ffmpeg() + QStringList{"-i", wav, "-ar", "44100", "-ac", "2", "-c:a", "libmp3lame",
                                      "-b:a", "128k", path}) &&
           QFile::remove(wav);
}

bool makeToneWma(const QString &path, int hz, double seconds)
{
    return run(QStringLiteral("ffmpeg"),
               ffmpeg() + sine(hz, seconds, 44100) +
                   QStringList{"-c:a", "wmav2", "-b:a", "64k", "-f", "asf", path});
}

bool makeTestWmv(const QString &path, double seconds)
{
    return run(
        QStringLiteral("ffmpeg"),
        ffmpeg() +
            QStringList{"-f", "lavfi", "-i",
                        QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds)} +
            sine(440, seconds, 44100) +
            QStringList{"-c:v", "wmv2", "-b:v", "400k", "-c:a", "wmav2", "-b:a", "64k", "-f", "asf",
                        path});
}

bool makeReal144(const QString &path, int hz, double seconds)
{
    return run(QStringLiteral("ffmpeg"),
               ffmpeg() + sine(hz, seconds, 8000) +
                   QStringList{"-ac", "1", "-c:a", "real_144", "-f", "rm", path}) &&
           fixRealMediaTimestamps(path);
}

bool fixRealMediaTimestamps(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // Chunks: id, 32-bit size, ...; DATA holds an 18-byte header, then packets of
    // version(16) length(16) stream(16) timestamp(32) ...
    qsizetype at = 0;
    while (at + 8 <= bytes.size()) {
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + at + 4);
        if (bytes.mid(at, 4) == "DATA") {
            const quint32 packets = qFromBigEndian<quint32>(bytes.constData() + at + 10);
            qsizetype packet = at + 18;
            quint32 milliseconds = 0;
            for (quint32 i = 0; i < packets && packet + 12 <= bytes.size(); ++i) {
                const quint16 length = qFromBigEndian<quint16>(bytes.constData() + packet + 2);
                // The length counts the 12-byte header too; a smaller one would make the
                // subtraction below take time away.
                if (length < 12)
                    return false;
                qToBigEndian<quint32>(milliseconds, bytes.data() + packet + 6);
                // A packet of length 32 carries 20 bytes, so if the first is such a packet it gets
                // 0 and the second 20.
                milliseconds += length - 12; // real_144: 20 bytes make 20 ms
                packet += length;
            }
            // Reading left the position at the end; after rewinding, the write replaces the
            // content in place at the same size.
            file.seek(0);
            return file.write(bytes) == bytes.size();
        }
        // A chunk holds at least its own 8 bytes of id and size; a size of 0 would keep the loop
        // at the same place for good.
        if (size < 8)
            return false;
        at += size;
    }
    return false;
}

EngineSettings quietSettings(const QString &wavFile)
{
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise
    EngineSettings settings;
    settings.audioOutput = QStringLiteral("null");
    settings.wavFile = wavFile;
    return settings;
}

std::unique_ptr<AudioEngine> makeAudioEngine(QWidget *parent, const EngineSettings &settings)
{
    AudioEngineCreation made = AudioEngine::create(parent, settings);
    // The creation result holds either the engine or a text saying why there is none.
    if (auto *reason = std::get_if<QString>(&made)) {
        qWarning().noquote() << "audio engine:" << *reason;
        return nullptr;
    }
    return std::move(std::get<0>(made));
}

std::unique_ptr<VideoEngine> makeVideoEngine(QWidget *parent, const EngineSettings &settings)
{
    VideoEngineCreation made = VideoEngine::create(parent, settings);
    if (auto *reason = std::get_if<QString>(&made)) {
        qWarning().noquote() << "video engine:" << *reason;
        return nullptr;
    }
    return std::move(std::get<0>(made));
}

std::unique_ptr<MpvEngine> makeEngine(bool video, QWidget *parent, const EngineSettings &settings)
{
    if (video)
        return makeVideoEngine(parent, settings);
    return makeAudioEngine(parent, settings);
}

double dominantFrequency(const QString &wavFile)
{
    const WavSound sound = readWav(wavFile);
    if (sound.frames < sound.rate / 2 || sound.rate <= 0)
        return -1;
    // The middle half, away from fades at either end.
    const qsizetype from = sound.frames / 4, to = sound.frames * 3 / 4;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        if ((sound.sample(i - 1) < 0) != (sound.sample(i) < 0))
            ++crossings;
    // A tone crosses zero twice per cycle. For 4 seconds of 440 Hz at rate 44100, from is 44100
    // and to is 132300, so the 2 seconds between hold about 1760 crossings: 1760 / 2 / 2 = 440.
    return crossings / 2.0 / (double(to - from) / sound.rate);
}

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick; the probe closes on return, which frees the port for the
    // caller.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

std::optional<QString> playerProperty(MpvPlayer &player, const QString &name)
{
    // The outer optional tells whether the callback has run, the inner one whether there is a
    // value.
    std::optional<std::optional<QString>> answer;
    QEventLoop loop;
    player.readProperty(name, [&](std::optional<QString> value) {
        answer = std::move(value);
        loop.quit();
    });
    // If the callback already ran inside readProperty, its quit had no running loop to end, and
    // entering the loop now would wait the whole five seconds.
    if (!answer) {
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer ? *answer : std::nullopt;
}

} // namespace EngineTest
