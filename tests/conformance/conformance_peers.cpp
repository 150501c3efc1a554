/*
 * Sets up local media servers that play test tones over HTTP, Icecast, mmsh, RTSP and mpd's own
 * output. prepare lays out the folders, has ffmpeg generate the media, writes the configurations
 * and creates a PeerProcess for each server and each Icecast source. startAll then starts the
 * servers, next the encoders that feed Icecast, and finally tells mpd to play. The port and tone
 * constants and the mount tables are shared by configurations, command lines and readiness probes,
 * so these must stay in step. A step that returns false ends the sequence.
 */
#include "conformance_peers.h"

#include "realmedia_times.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <csignal>

namespace {

// Written to icecast.xml for both the source and the admin login, then used again in the encoders'
// URLs and in setIcyTitle, so both sides agree.
const QString SourcePassword = QStringLiteral("conformance");

// The mount's FFmpeg encoder, container and content type.
struct MountFeed {
    // Must equal a name in icecastMounts, where prepare looks up the tone and the title.
    const char *name;
    const char *encoder;
    // FFmpeg's muxer name; the value ogg also makes prepare add a title tag.
    const char *format;
    const char *contentType;
    // Sample rate of the generated sine. libopus accepts 48000 but not 44100, hence the different
    // value in its row.
    int rate;
};
constexpr MountFeed mountFeeds[] = {
    {"mp3", "libmp3lame", "mp3", "audio/mpeg", 44100},
    {"aac", "aac", "adts", "audio/aac", 44100},
    {"ogg", "libvorbis", "ogg", "audio/ogg", 44100},
    {"opus", "libopus", "ogg", "audio/ogg", 48000},
};

// Until VLC has read its input, mmsh clients get an empty answer; then the stream's ASF header
// (its GUID begins 30 26 B2 75).
bool servesAsfHeader(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(300))
        return false;
    socket.write("GET / HTTP/1.0\r\nUser-Agent: NSPlayer/7.0\r\n"
                 "Pragma: no-cache,rate=1.000000,stream-time=0\r\n\r\n");
    // A live stream has no end to wait for, so the loop stops once 4096 bytes have come, which
    // leaves room for the HTTP header and the start of the ASF header. On a silent server, 300 ms
    // without data ends it, and the empty answer then counts as not serving.
    QByteArray answer;
    while (answer.size() < 4096 && socket.waitForReadyRead(300))
        answer += socket.readAll();
    return answer.contains("\x30\x26\xB2\x75");
}

// Accepts a status line such as HTTP/1.0 200 OK. An empty answer fails the first test, so a server
// that did not reply is not ok either.
bool isOk(const QByteArray &status)
{
    return status.startsWith("HTTP/") && status.contains(" 200");
}

// One mpd protocol exchange: the command's answer up to its OK or ACK.
QByteArray mpdCommand(QTcpSocket &socket, const QByteArray &command)
{
    socket.write(command + '\n');
    // An answer may arrive in several pieces, so its end is recognised by its text. Two seconds of
    // silence also end the wait, and whatever has come so far is returned; callers look for words
    // in it rather than for a complete answer.
    QByteArray answer;
    while (!answer.endsWith("OK\n") && !answer.contains("ACK ") && socket.waitForReadyRead(2000))
        answer += socket.readAll();
    return answer;
}

} // namespace

// The table is built on the first call and shared by reference. prepare pairs it with mountFeeds
// by name and turns hz into the encoder's sine, so a new mount needs an entry in both tables.
const QList<ConformancePeers::Mount> &ConformancePeers::icecastMounts()
{
    // MP3 and AAC carry ICY metadata (the station's name until a song title is set); Ogg
    // carries its comment header's title.
    static const QList<Mount> mounts{
        {QStringLiteral("mp3"), QStringLiteral("MP3"), 523, QStringLiteral("Ice MP3")},
        {QStringLiteral("aac"), QStringLiteral("AAC-LC ADTS"), 659, QStringLiteral("Ice AAC")},
        {QStringLiteral("ogg"), QStringLiteral("Vorbis in Ogg"), 880, QStringLiteral("Ice Vorbis")},
        {QStringLiteral("opus"), QStringLiteral("Opus in Ogg"), 784, QStringLiteral("Ice Opus")},
    };
    return mounts;
}

// The names and the tones 1047, 1175 and 1319 Hz are repeated in the pipelines that prepare hands
// to the RTSP server, so a change here has to be made there too.
const QList<ConformancePeers::Mount> &ConformancePeers::rtspMounts()
{
    static const QList<Mount> mounts{
        {QStringLiteral("mpa"), QStringLiteral("MP3 (RTP MPA)"), 1047, {}},
        {QStringLiteral("aac"), QStringLiteral("AAC-LC (RTP MPEG4-GENERIC)"), 1175, {}},
        {QStringLiteral("opus"), QStringLiteral("Opus (RTP)"), 1319, {}},
    };
    return mounts;
}

// Gathers the tones from the constants, the static files and both mount tables. m_static is filled
// by makeStaticMedia, so before prepare has run the static files' tones are absent. The throttled
// long file adds none, since it shares 440 Hz with tone.mp3.
QList<int> ConformancePeers::allTones() const
{
    QList<int> tones{MmshHz, MpdHz, ShortClipHz[0], ShortClipHz[1], SilenceFirstHz};
    for (const StaticMedium &medium : m_static)
        tones << medium.hz;
    for (const Mount &mount : icecastMounts() + rtspMounts())
        tones << mount.hz;
    return tones;
}

// Runs one command to its end. The first entry is the program and the rest its arguments, so the
// list must not be empty.
bool ConformancePeers::run(const QStringList &command, QString *error)
{
    QProcess process;
    // ffmpeg reports problems on standard error; merging the channels lets the one readAll below
    // pick them up.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    // A program that cannot start, runs for more than 60 seconds, crashes or exits with a nonzero
    // code fails in the same way. The message keeps the last 400 characters of output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = command.join(u' ') + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAll()).right(400);
        return false;
    }
    return true;
}

// Generates the files the servers hand out, and stops at the first command that fails. The www and
// music folders must exist already, since ffmpeg does not create folders for its output. Only the
// files made from recipes are entered in m_static; the clips, the long file and the one that
// begins with silence are reached by their fixed names.
bool ConformancePeers::makeStaticMedia(QString *error)
{
    struct Recipe {
        // Name under www, which is the document root, and so also the file's path on the web
        // server.
        const char *file;
        const char *codec;
        int hz;
        // Empty when no title tag is to be written.
        const char *title;
        QStringList encode; // after the tone's input
        int rate;
        int seconds;
    };
    // Each recipe has its own frequency, and none is used by an Icecast or RTSP mount, so the tone
    // that is heard tells which of these sources is playing.
    const QList<Recipe> recipes{
        {"tone.mp3", "MP3", 440, "Static MP3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 44100, 10},
        {"tone.aac",
         "AAC-LC ADTS",
         494,
         "",
         {"-c:a", "aac", "-b:a", "96k", "-f", "adts"},
         44100,
         10},
        {"tone.ogg", "Vorbis in Ogg", 554, "Static Vorbis", {"-c:a", "libvorbis"}, 44100, 10},
        {"tone.opus",
         "Opus in Ogg",
         587,
         "Static Opus",
         {"-c:a", "libopus", "-f", "ogg"},
         48000,
         10},
        {"tone.flac", "FLAC", 622, "Static FLAC", {"-c:a", "flac"}, 44100, 10},
        {"tone.wma",
         "WMA (ASF)",
         698,
         "Static WMA",
         {"-c:a", "wmav2", "-b:a", "64k", "-f", "asf"},
         44100,
         10},
        // RealAudio 14.4 is 8 kHz; its packet times are made right after.
        {"tone.ra",
         "RealAudio 14.4",
         740,
         "Static RealAudio",
         {"-ac", "1", "-c:a", "real_144", "-f", "rm"},
         8000,
         16},
        {"tone.wav", "PCM (WAV)", 831, "", {"-ac", "1", "-c:a", "pcm_s16le"}, 22050, 10},
        // Timestamps a stream cannot be paced by: RealAudio as FFmpeg's muxer writes it, every
        // packet at 0, and MP3 in Matroska with every block at 0.
        {"zero.ra",
         "RealAudio 14.4, every packet at 0",
         1245,
         "",
         {"-ac", "1", "-c:a", "real_144", "-f", "rm"},
         8000,
         16},
        {"zero.mka",
         "MP3 in Matroska, every block at 0",
         1480,
         "",
         {"-ac", "1", "-c:a", "libmp3lame", "-bsf:a", "setts=ts=0", "-f", "matroska"},
         22050,
         10},
    };
    // A folder of its own, because the speed limit in lighttpd.conf is chosen by the URL prefix
    // /slow/.
    QDir(m_dir.filePath(QStringLiteral("www"))).mkpath(QStringLiteral("slow"));
    for (const Recipe &recipe : recipes) {
        const QString out = path(QStringLiteral("www/") + QLatin1String(recipe.file));
        QStringList command{QStringLiteral("ffmpeg"),
                            QStringLiteral("-nostdin"),
                            QStringLiteral("-loglevel"),
                            QStringLiteral("error"),
                            QStringLiteral("-y"),
                            QStringLiteral("-f"),
                            QStringLiteral("lavfi"),
                            QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                                .arg(recipe.hz)
                                .arg(recipe.rate)
                                .arg(recipe.seconds)};
        if (*recipe.title)
            command << QStringLiteral("-metadata")
                    << QStringLiteral("title=%1").arg(QLatin1String(recipe.title));
        // ffmpeg applies options to the next file named after them, so the tag and the encoder
        // settings must stand between the input and the output path.
        command << recipe.encode << out;
        if (!run(command, error))
            return false;
        // tone.ra is rewritten in place with the packet times from withPacketTimes. zero.ra is
        // made with the same encoder options and left as it is, so the two differ in tone, title
        // and timing.
        if (QLatin1String(recipe.file) == QLatin1String("tone.ra")) {
            QFile file(out);
            if (!file.open(QIODevice::ReadWrite))
                return false;
            const std::optional<QByteArray> fixed = withPacketTimes(file.readAll(), error);
            if (!fixed)
                return false;
            // Reading has left the position at the old end. Shrinking the file to nothing moves it
            // back to 0, so the new content starts at the first byte and no old tail remains
            // behind it.
            file.resize(0);
            file.write(*fixed);
        }
        // Reached only once the file is complete. Entries are appended, so a second run on the
        // same object would list every recipe twice.
        m_static.push_back({QLatin1String(recipe.file), QLatin1String(recipe.codec), recipe.hz,
                            QLatin1String(recipe.title)});
    }
    // A second of digital silence before a tone: its sound starts a second after its samples.
    if (!run({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
              QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("sine=frequency=%1:sample_rate=22050:duration=9").arg(SilenceFirstHz),
              QStringLiteral("-af"), QStringLiteral("adelay=1000"), QStringLiteral("-ac"),
              QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
              path(QStringLiteral("www/") + QLatin1String(SilenceFirstFile))},
             error))
        return false;
    // Two short clips behind a PLS, for a list that plays to its end; a long file served
    // slower than it plays from the throttled folder, for a cut mid-file.
    for (int i = 0; i < 2; ++i)
        if (!run({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:duration=3").arg(ShortClipHz[i]),
                  QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                  path(QStringLiteral("www/clip%1.mp3").arg(i + 1))},
                 error))
            return false;
    // 120 seconds at 128 kbit/s make about 1.9 MB. At the 24 kB/s allowed under /slow/, the
    // transfer takes about 80 seconds, which leaves time to interrupt it.
    if (!run({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
              QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("sine=frequency=440:duration=120"), QStringLiteral("-c:a"),
              QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"),
              path(QStringLiteral("www/slow/long.mp3"))},
             error))
        return false;
    // The same over RTSP, the first shorter than the end's tolerance: GStreamer's server tells
    // a clip's length in its description's range (read from a WAV file's header).
    for (int i = 0; i < 2; ++i)
        if (!run({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                      .arg(ShortClipHz[i])
                      .arg(i == 0 ? QStringLiteral("1.5") : QStringLiteral("3")),
                  path(QStringLiteral("rtsp-clip%1.wav").arg(i + 1))},
                 error))
            return false;
    const auto writeList = [this](const QString &file, const QString &first,
                                  const QString &second) {
        QFile list(path(QStringLiteral("www/") + file));
        list.open(QIODevice::WriteOnly);
        list.write(QStringLiteral("[playlist]\nFile1=%1\nFile2=%2\nNumberOfEntries=2\n")
                       .arg(first, second)
                       .toUtf8());
    };
    const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(WebPort);
    const QString rtsp = QStringLiteral("rtsp://127.0.0.1:%1/").arg(RtspPort);
    writeList(QStringLiteral("clips.pls"), web + "clip1.mp3", web + "clip2.mp3");
    // These paths must match the /clip1 and /clip2 mounts that prepare passes to the RTSP server.
    writeList(QStringLiteral("rtsp-clips.pls"), rtsp + "clip1", rtsp + "clip2");
    // VLC is fed a long file (never --loop: it rebuilds the stream header on every pass).
    return run({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=600").arg(MmshHz),
                QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"),
                QStringLiteral("64k"), QStringLiteral("-f"), QStringLiteral("asf"),
                path(QStringLiteral("mms.asf"))},
               error) &&
           run({QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=20").arg(MpdHz),
                QStringLiteral("-metadata"), QStringLiteral("title=MPD Tone"),
                QStringLiteral("-metadata"), QStringLiteral("artist=Sonfel"),
                path(QStringLiteral("music/tone.flac"))},
               error);
}

// Writes the three server configurations. Chained arg calls fill the lowest-numbered marker left,
// in all its places at once, so the values must follow the numbers: in lighttpd.conf, %1 is the
// document root, %2 the port, and the single value for %3 serves both log paths.
void ConformancePeers::writeConfigurations()
{
    const auto write = [this](const QString &name, const QString &text) {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    };
    // The burst of 65536 bytes gives a new listener about 8 seconds of a 64 kbit/s mount at once
    // (65536 / 8000). The one password value fills both places marked %1.
    write(QStringLiteral("icecast.xml"),
          QStringLiteral(
              "<icecast><limits><clients>100</clients><sources>10</sources>"
              "<burst-size>65536</burst-size><source-timeout>10</source-timeout></limits>"
              "<authentication><source-password>%1</source-password><admin-user>admin</admin-user>"
              "<admin-password>%1</admin-password></authentication>"
              "<hostname>127.0.0.1</hostname><listen-socket><port>%2</port>"
              "<bind-address>127.0.0.1</bind-address></listen-socket><fileserve>0</fileserve>"
              "<paths><basedir>/usr/share/icecast2</basedir><logdir>%3</logdir>"
              "<webroot>/usr/share/icecast2/web</webroot>"
              "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
              "<logging><accesslog>icecast-access.log</accesslog>"
              "<errorlog>icecast-error.log</errorlog><loglevel>2</loglevel></logging>"
              "<security><chroot>0</chroot></security></icecast>\n")
              .arg(SourcePassword)
              .arg(IcecastPort)
              .arg(path(QStringLiteral("logs"))));
    // Compression covers the PLS type alone, so a client that accepts gzip may get its playlist
    // compressed while media files go out byte for byte. A file type added to the recipes needs
    // its extension in this MIME table.
    write(QStringLiteral("lighttpd.conf"),
          QStringLiteral(
              "server.document-root = \"%1\"\nserver.port = %2\nserver.bind = \"127.0.0.1\"\n"
              "server.modules = (\"mod_deflate\", \"mod_accesslog\")\n"
              "server.errorlog = \"%3/web-error.log\"\naccesslog.filename = \"%3/web-access.log\"\n"
              "mimetype.assign = (\".mp3\" => \"audio/mpeg\", \".aac\" => \"audio/aac\", "
              "\".ogg\" => \"audio/ogg\", \".opus\" => \"audio/ogg\", \".flac\" => \"audio/flac\", "
              "\".wma\" => \"audio/x-ms-wma\", \".ra\" => \"audio/x-realaudio\", "
              "\".wav\" => \"audio/wav\", \".pls\" => \"audio/x-scpls\", \".mka\" => "
              "\"audio/x-matroska\")\n"
              "deflate.mimetypes = (\"audio/x-scpls\")\ndeflate.allowed-encodings = (\"gzip\")\n"
              "$HTTP[\"url\"] =~ \"^/slow/\" { connection.kbytes-per-second = 24 }\n")
              .arg(path(QStringLiteral("www")))
              .arg(WebPort)
              .arg(path(QStringLiteral("logs"))));
    // mpd gets two ports: MpdControlPort takes the protocol commands and MpdPort serves the
    // encoded audio over HTTP. The database goes into logs because prepare opens that folder for
    // writing to every user.
    write(QStringLiteral("mpd.conf"),
          QStringLiteral("music_directory \"%1\"\ndb_file \"%2/mpd.db\"\n"
                         "bind_to_address \"127.0.0.1\"\nport \"%3\"\n"
                         "audio_output {\n type \"httpd\"\n name \"Sonfel conformance\"\n"
                         " encoder \"lame\"\n port \"%4\"\n bind_to_address \"127.0.0.1\"\n"
                         " bitrate \"128\"\n format \"44100:16:2\"\n}\n")
              .arg(path(QStringLiteral("music")))
              .arg(path(QStringLiteral("logs")))
              .arg(MpdControlPort)
              .arg(MpdPort));
}

// Must succeed before startAll or source is called, since the peer pointers and m_sources are
// filled here. The folders come first, then the media and configurations, and last the processes
// whose command lines name those files. Call it once per object, as m_static and m_sources are
// appended to.
bool ConformancePeers::prepare(const QString &dir, QString *error)
{
    m_dir = QDir(dir);
    for (const char *sub : {"www", "music", "logs"})
        m_dir.mkpath(QLatin1String(sub));
    // Servers running as nobody read the media and write their logs here.
    for (const QString &sub : {QString(), QStringLiteral("www"), QStringLiteral("music")})
        QFile::setPermissions(path(sub), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup);
    // The hex digits stand for owner, user, group and others, each 7 granting read, write and
    // execute. Setting them outright matters because the umask narrows what mkpath creates.
    QFile::setPermissions(path(QStringLiteral("logs")),
                          QFileDevice::Permissions(0x7777)); // every one of them writes
    if (!makeStaticMedia(error))
        return false;
    writeConfigurations();

    // The closing lambda is the readiness probe. An open port is enough for Icecast itself, while
    // its sources and VLC are asked for content, because their ports can accept connections before
    // there is a stream.
    m_icecast = std::make_unique<PeerProcess>(
        QStringLiteral("icecast2"), QStringLiteral("icecast2"),
        QStringList{QStringLiteral("-c"), path(QStringLiteral("icecast.xml"))}, true,
        [] { return acceptsConnections(IcecastPort); });
    for (const MountFeed &feed : mountFeeds) {
        // Stays null for a feed whose name is not in icecastMounts. It is dereferenced below
        // without a test, so the names in the two tables must agree.
        const Mount *mount = nullptr;
        for (const Mount &m : icecastMounts())
            if (m.name == QLatin1String(feed.name))
                mount = &m;
        // The sine has no duration and never ends. -re reads it at its natural speed; without
        // that, ffmpeg would encode as fast as the processor allows and not like a live station.
        QStringList arguments{
            QStringLiteral("-nostdin"),
            QStringLiteral("-loglevel"),
            QStringLiteral("quiet"),
            QStringLiteral("-re"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=%2").arg(mount->hz).arg(feed.rate),
            QStringLiteral("-c:a"),
            QLatin1String(feed.encoder),
            QStringLiteral("-b:a"),
            QStringLiteral("64k"),
            QStringLiteral("-content_type"),
            QLatin1String(feed.contentType),
            QStringLiteral("-ice_name"),
            mount->title};
        // True for the ogg and opus mounts alike, since both use the ogg muxer. The tag ends up in
        // the stream's comment header.
        if (QLatin1String(feed.format) == QLatin1String("ogg"))
            arguments << QStringLiteral("-metadata")
                      << QStringLiteral("title=%1").arg(mount->title);
        arguments << QStringLiteral("-f") << QLatin1String(feed.format)
                  << QStringLiteral("icecast://source:%1@127.0.0.1:%2/%3")
                         .arg(SourcePassword)
                         .arg(IcecastPort)
                         .arg(mount->name);
        // Captured by value, because the probe is called after this pass of the loop has ended.
        // Icecast knows a mount only once its source has connected, so a 200 for this path shows
        // that the encoder got through.
        const QByteArray mountPath = "/" + mount->name.toUtf8();
        m_sources.emplace_back(
            mount->name,
            std::make_unique<PeerProcess>(QStringLiteral("ffmpeg source of /%1").arg(mount->name),
                                          QStringLiteral("ffmpeg"), arguments, false, [mountPath] {
                                              return isOk(httpStatus(IcecastPort, mountPath));
                                          }));
    }
    // -D keeps lighttpd in the foreground, as --no-daemon does for mpd below. The started process
    // is then the server itself and not a parent that exits at once, so signals reach the right
    // one.
    m_web = std::make_unique<PeerProcess>(QStringLiteral("lighttpd"), QStringLiteral("lighttpd"),
                                          QStringList{QStringLiteral("-D"), QStringLiteral("-f"),
                                                      path(QStringLiteral("lighttpd.conf"))},
                                          false, [] { return acceptsConnections(WebPort); });
    // VLC plays mms.asf a single time, so its 600 seconds limit how long this stream lasts after
    // the start.
    m_mmsh = std::make_unique<PeerProcess>(
        QStringLiteral("vlc (mmsh)"), QStringLiteral("cvlc"),
        QStringList{
            QStringLiteral("-q"), QStringLiteral("-I"), QStringLiteral("dummy"),
            QStringLiteral("--no-video"), path(QStringLiteral("mms.asf")),
            QStringLiteral("--sout-asf-title=VLC WMA"),
            QStringLiteral("--sout=#std{access=mmsh,mux=asfh,dst=127.0.0.1:%1}").arg(MmshPort)},
        true, [] { return servesAsfHeader(MmshPort); });
    // The port comes first, followed by entries of the form path=pipeline. The two finite clips
    // are each preceded by --clip, which the endless mounts do without.
    QStringList rtsp{QString::number(RtspPort)};
    // is-live=true makes the source produce sound in real time. The text ends with an open link,
    // so whatever is appended must begin with an encoder.
    const QString tone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 ! "
                                        "audioconvert ! audioresample ! ");
    // Each listener gets a clip from its start, not a share of one playing.
    for (int i = 1; i <= 2; ++i)
        rtsp << QStringLiteral("--clip")
             << QStringLiteral("/clip%1=( filesrc location=%2 ! wavparse ! audioconvert ! "
                               "lamemp3enc ! mpegaudioparse ! rtpmpapay name=pay0 )")
                    .arg(i)
                    .arg(path(QStringLiteral("rtsp-clip%1.wav").arg(i)));
    // The payloaders are named pay0 because GStreamer's RTSP server finds a mount's first stream
    // by that name.
    rtsp << QStringLiteral("/mpa=( ") + tone.arg(1047) +
                QStringLiteral("lamemp3enc ! mpegaudioparse ! rtpmpapay name=pay0 )")
         << QStringLiteral("/aac=( ") + tone.arg(1175) +
                QStringLiteral("voaacenc ! aacparse ! rtpmp4gpay name=pay0 )")
         << QStringLiteral("/opus=( ") + tone.arg(1319) +
                QStringLiteral("opusenc ! rtpopuspay name=pay0 )")
         // Valid RTP headers around random bytes that claim to be MP3: nothing decodes.
         << QStringLiteral("/garbage=( filesrc location=/dev/urandom ! rawaudioparse "
                           "use-sink-caps=false format=pcm pcm-format=u8 sample-rate=16000 "
                           "num-channels=1 ! identity sync=true ! capssetter replace=true "
                           "caps=\"audio/mpeg,mpegversion=(int)1,layer=(int)3,rate=(int)44100,"
                           "channels=(int)2,parsed=(boolean)true\" ! rtpmpapay name=pay0 )");
    m_rtsp = std::make_unique<PeerProcess>(QStringLiteral("gst rtsp server"),
                                           QStringLiteral(SONFEL_RTSP_PEER), rtsp, false,
                                           [] { return acceptsConnections(RtspPort); });
    m_mpd = std::make_unique<PeerProcess>(QStringLiteral("mpd"), QStringLiteral("mpd"),
                                          QStringList{QStringLiteral("--no-daemon"),
                                                      QStringLiteral("--stderr"),
                                                      path(QStringLiteral("mpd.conf"))},
                                          false, [] { return acceptsConnections(MpdControlPort); });
    return true;
}

// The name must be one of the Icecast mounts and prepare must have run; any other call reaches
// Q_UNREACHABLE, which is undefined behaviour. The process stays owned by m_sources, so the
// reference is valid only as long as its entry there.
PeerProcess &ConformancePeers::source(const QString &mount)
{
    for (auto &[name, process] : m_sources)
        if (name == mount)
            return *process;
    Q_UNREACHABLE();
}

// Sends SIGKILL to each encoder before starting it, so the call also serves to restart sources
// that are running or suspended: that signal can be neither caught nor ignored. Icecast must be up
// already. At the first failure the encoders started so far keep running and the rest are not
// tried.
bool ConformancePeers::startSources(QString *error)
{
    for (auto &[name, process] : m_sources) {
        process->signal(SIGKILL);
        if (!process->start()) {
            *error = process->error();
            return false;
        }
    }
    return true;
}

// Needs a running mpd. Loads the one track through the control port, then waits until the HTTP
// output answers, because an accepted play command does not yet mean that audio is being served.
bool ConformancePeers::startMpdPlaying(QString *error)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, MpdControlPort);
    if (!socket.waitForConnected(2000) || !socket.waitForReadyRead(2000)) {
        *error = QStringLiteral("mpd does not answer");
        return false;
    }
    socket.readAll(); // its greeting
    // The update runs in the background, and status shows updating_db until it is done. Adding the
    // track sooner could fail, as mpd looks songs up in its database. The pauses add up to 5
    // seconds at most, after which the commands are tried anyway.
    mpdCommand(socket, "update");
    for (int i = 0; i < 100 && mpdCommand(socket, "status").contains("updating_db"); ++i)
        QThread::msleep(50);
    // The answers are gathered and checked together, so the commands after a refused one are still
    // sent and the message shows them all. clear empties an earlier queue, and repeat 1 keeps the
    // 20-second track going.
    QByteArray answers;
    for (const char *command : {"clear", "add tone.flac", "repeat 1", "play"})
        answers += mpdCommand(socket, command);
    if (answers.contains("ACK")) {
        *error = QStringLiteral("mpd: ") + QString::fromUtf8(answers);
        return false;
    }
    // Asks up to 100 times with 50 ms between tries, so the pauses alone allow 5 seconds.
    for (int i = 0; i < 100; ++i) {
        if (isOk(httpStatus(MpdPort, "/")))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("mpd's httpd output does not serve");
    return false;
}

// Changes the song title of a running mount through Icecast's admin interface. The mount is given
// without its slash, and false means that the server did not answer with 200.
bool ConformancePeers::setIcyTitle(const QString &mount, const QString &title)
{
    // The title is percent-encoded so that its characters cannot split the query: A & B becomes
    // A%20%26%20B. The mount name is inserted as it is and must need no encoding.
    const QByteArray query = "/admin/metadata?mount=/" + mount.toUtf8() +
                             "&mode=updinfo&song=" + QUrl::toPercentEncoding(title);
    // Basic authentication sends user and password joined by a colon in Base64. The string carries
    // its own line end, as a complete header line.
    const QByteArray auth =
        "Authorization: Basic " + ("admin:" + SourcePassword.toUtf8()).toBase64() + "\r\n";
    return isOk(httpStatus(IcecastPort, query, auth));
}

// Needs a successful prepare. On failure it returns at once and leaves the peers already started
// running, with the failing one's message in error.
bool ConformancePeers::startAll(QString *error)
{
    for (PeerProcess *peer :
         {m_icecast.get(), m_web.get(), m_mmsh.get(), m_rtsp.get(), m_mpd.get()})
        if (!peer->start()) {
            *error = peer->error();
            return false;
        }
    // The encoders push into Icecast and the mpd commands need its control port, so both wait
    // until the servers are up. If a source fails, mpd is not told to play.
    return startSources(error) && startMpdPlaying(error);
}
