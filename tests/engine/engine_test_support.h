#pragma once
// What the engine tests share: test media made with the installed encoders, engines with a
// null or WAV sound output, and a look at the sound they wrote.

#include "audio_engine.h"
#include "engine_settings.h"
#include "video_engine.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class MpvPlayer;

namespace EngineTest {

// Runs an encoder to its end; false (with its output logged) when it fails.
bool run(const QString &program, const QStringList &arguments);

// A tone of hz for seconds as MP3 at 128 kbit/s, without the length header a live stream
// would not carry either.
bool makeToneMp3(const QString &path, int hz, double seconds);
// The same tone's bytes, made at path; empty when it could not be made.
QByteArray toneMp3Bytes(const QString &path, int hz, double seconds);
// A spoken text at 44.1 kHz stereo as MP3.
bool makeSpeechMp3(const QString &path, const QString &text);
// A tone as WMA in ASF, the Windows Media stream format.
bool makeToneWma(const QString &path, int hz, double seconds);
// A test picture with a tone as WMV in ASF.
bool makeTestWmv(const QString &path, double seconds);
// A tone as RealAudio real_144 in a RealMedia file, with timestamps that let it play.
bool makeReal144(const QString &path, int hz, double seconds);
// FFmpeg writes timestamp 0 on every real_144 packet: give each its 20 ms in turn.
bool fixRealMediaTimestamps(const QString &path);

// Quiet engines for tests: no sound device; WAV output when wavFile is set.
EngineSettings quietSettings(const QString &wavFile = {});
std::unique_ptr<AudioEngine> makeAudioEngine(QWidget *parent,
                                             const EngineSettings &settings = quietSettings());
std::unique_ptr<VideoEngine> makeVideoEngine(QWidget *parent,
                                             const EngineSettings &settings = quietSettings());
// The video engine when video, else the audio engine.
std::unique_ptr<MpvEngine> makeEngine(bool video, QWidget *parent,
                                      const EngineSettings &settings = quietSettings());

// The strongest frequency of the first channel of a WAV file, by counting zero crossings
// over its middle; negative when the file cannot be read.
double dominantFrequency(const QString &wavFile);

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freePort();

// mpv's property as text, read in the player's process (nothing when mpv has none).
std::optional<QString> playerProperty(MpvPlayer &player, const QString &name);

} // namespace EngineTest
