#pragma once
// The servers of the conformance suite, each a program the project did not write, on loopback
// in the test's own network: icecast2 with several mounts fed by FFmpeg, lighttpd serving
// static files (ranges, gzip, a throttled folder), VLC's mmsh output, GStreamer's RTSP server,
// and mpd's httpd output. Their media are made here, at test time, each with a tone of its own.

#include "peer_process.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

struct StaticMedium {
    QString file;  // under the web root
    QString codec; // as the matrix names it
    int hz;
    QString title; // the tag it carries, empty for none
};

class ConformancePeers {
public:
    static constexpr quint16 IcecastPort = 8000;
    static constexpr quint16 WebPort = 8080;
    static constexpr quint16 MmshPort = 8081;
    static constexpr quint16 MpdPort = 8082;
    static constexpr quint16 MpdControlPort = 6600;
    static constexpr quint16 RtspPort = 8554;

    // Makes the media and configurations in dir; false with error set when a tool fails.
    bool prepare(const QString &dir, QString *error);
    // Starts every server (and the icecast sources); false with error set.
    bool startAll(QString *error);

    PeerProcess &icecast() { return *m_icecast; }
    PeerProcess &web() { return *m_web; }
    PeerProcess &mmsh() { return *m_mmsh; }
    PeerProcess &rtsp() { return *m_rtsp; }
    PeerProcess &mpd() { return *m_mpd; }
    // The FFmpeg process feeding an icecast mount ("mp3", "aac", "ogg", "opus").
    PeerProcess &source(const QString &mount);
    // Starts icecast's sources again (after icecast itself was restarted); false when one fails.
    bool startSources(QString *error);
    // mpd plays its one song, looped (after a start).
    bool startMpdPlaying(QString *error);
    // Sets the ICY title of an icecast mount through its admin interface.
    bool setIcyTitle(const QString &mount, const QString &title);

    const std::vector<StaticMedium> &staticMedia() const { return m_static; }
    // Every tone any server plays: the tone meter picks the strongest of these.
    QList<int> allTones() const;

    struct Mount {
        QString name;
        QString codec;
        int hz;
        QString title; // what the listener is shown, empty for none expected
    };
    static const QList<Mount> &icecastMounts();
    static const QList<Mount> &rtspMounts();
    static constexpr int MmshHz = 932;
    static constexpr int MpdHz = 1397;
    static constexpr int ShortClipHz[2] = {1568, 1661};
    // Under the web root: a second of digital silence, then a tone (22.05 kHz PCM).
    static constexpr char SilenceFirstFile[] = "silence-first.wav";
    static constexpr int SilenceFirstHz = 1109;

private:
    bool run(const QStringList &command, QString *error);
    bool makeStaticMedia(QString *error);
    void writeConfigurations();
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QDir m_dir;
    std::vector<StaticMedium> m_static;
    std::unique_ptr<PeerProcess> m_icecast, m_web, m_mmsh, m_rtsp, m_mpd;
    std::vector<std::pair<QString, std::unique_ptr<PeerProcess>>> m_sources;
};
