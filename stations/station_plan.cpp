/*
 * Turns the catalogue entries of the three windows into the list of servers, paths and media that
 * the simulator runs. stationPlan walks the menus and hands each entry to PlanBuilder, which picks
 * a treatment by the address's scheme and then by its path, adds the media, and adds the routes
 * that lead to it. Routes refer to media by index, so the order of the media list must not change
 * afterwards. Entries that cannot be served become lines in the plan's problems and do not stop
 * the rest. The remaining functions read a finished plan.
 */
#include "station_plan.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The metafiles below leave the port out of their rtsp and mms links, so a player falls back on
// these defaults and the streams must be served there.
constexpr int RtspPort = 554;
constexpr int HttpPort = 80;
constexpr int MmstPort = 1755;
constexpr int FirstToneHz = 300;
constexpr int ToneStepHz = 20;
constexpr int LiveClipSeconds = 12; // MP3 and ASF loops
constexpr int EpisodeSeconds = 20;  // drama episodes and other .rm downloads
constexpr int SongSeconds = 20;

const QString AlbumPage = QStringLiteral("/music/play_song.asp?alb_id=");

// What a listener hears and sees for an entry: its now-playing text, or for the video window,
// which has none, its caption without the trailing star.
QString spokenText(const CatalogueEntry &entry)
{
    // A now-playing text that is present but blank still wins over the caption and gives an empty
    // text.
    if (entry.nowPlayingText)
        return entry.nowPlayingText->trimmed();
    // Trimming comes first so that a star with spaces after it is still the last character; the
    // second trim removes the space that stood before it.
    QString text = entry.caption.trimmed();
    if (text.endsWith(QStringLiteral("★")))
        text.chop(1);
    return text.trimmed();
}

// The first slot with the number wins. An unknown number gives an empty host, which addEntry
// reports as a problem.
QString hostOf(const ServerSlotTable &slotTable, int number)
{
    for (const ServerSlot &slot : slotTable)
        if (slot.number == number)
            return slot.host;
    return {};
}

// Cuts by the length of the old suffix without comparing it, so the caller must have checked the
// ending. That is what lets a path match in lower case: "/a.RAM" becomes "/a.rm".
QString replaceSuffix(const QString &path, const QString &from, const QString &to)
{
    return path.left(path.size() - from.size()) + to;
}

// Songs per album: three to five, different from one album to the next.
int songCount(int albumNumber)
{
    // Album 7 gets 3 + 7 % 3 = 4 songs.
    return 3 + albumNumber % 3;
}

// Numbers beyond the six listed are written in digits; songCount stays within the list at five
// songs or fewer.
QString chineseOrdinal(int n)
{
    static const QStringList digits{QStringLiteral("一"), QStringLiteral("二"),
                                    QStringLiteral("三"), QStringLiteral("四"),
                                    QStringLiteral("五"), QStringLiteral("六")};
    return QStringLiteral("第%1首").arg(n >= 1 && n <= digits.size() ? digits[n - 1]
                                                                     : QString::number(n));
}

// Gathers the plan over many addEntry calls. It refers to the caller's slot table, which must
// outlive it, and take moves the plan out, so it comes last and once.
class PlanBuilder {
public:
    explicit PlanBuilder(const ServerSlotTable &slotTable) : m_slots(slotTable) {}

    void addEntry(WindowId window, const CatalogueEntry &entry);
    StationPlan take() { return std::move(m_plan); }

private:
    int addMedia(const QString &id, MediaFormat format, const QString &text, int seconds,
                 bool endless);
    Endpoint &endpoint(Protocol protocol, const QString &host, int port);
    // Adds the route; a path already served there with other content is a problem.
    void addRoute(Protocol protocol, const QString &host, int port, Route route);
    // Takes no port, because the links that lead to these streams name none.
    void addRtsp(const QString &host, const QString &path, int media)
    {
        addRoute(Protocol::Rtsp, host, RtspPort,
                 Route{path.toUtf8(), Content::RtspStream, {}, media});
    }
    // A metafile is answered from its body alone, so its media index stays at -1.
    void addMetafile(const QString &host, int port, const QString &path, Content content,
                     const QByteArray &body)
    {
        addRoute(Protocol::Http, host, port, Route{path.toUtf8(), content, body, -1});
    }

    const ServerSlotTable &m_slots;
    // Composed addresses that already have their content in the plan.
    QSet<QString> m_addresses;
    StationPlan m_plan;
};

int PlanBuilder::addMedia(const QString &id, MediaFormat format, const QString &text, int seconds,
                          bool endless)
{
    // The tone follows from the position in the list: the first media gets 300 Hz, the sixth 300 +
    // 20 * 5 = 400 Hz. Inserting or reordering entries therefore shifts the tones of those after
    // them.
    const int tone = FirstToneHz + ToneStepHz * int(m_plan.media.size());
    m_plan.media.push_back(Media{id, format, text, tone, seconds, endless});
    return int(m_plan.media.size()) - 1;
}

// Finds or creates the endpoint. The reference points into a vector, so it holds only until the
// next endpoint is added.
Endpoint &PlanBuilder::endpoint(Protocol protocol, const QString &host, int port)
{
    for (Endpoint &e : m_plan.endpoints)
        if (e.protocol == protocol && e.host == host && e.port == port)
            return e;
    m_plan.endpoints.push_back(Endpoint{protocol, host, port, {}});
    return m_plan.endpoints.back();
}

void PlanBuilder::addRoute(Protocol protocol, const QString &host, int port, Route route)
{
    Endpoint &e = endpoint(protocol, host, port);
    // Paths are compared byte by byte, and the first route to claim one keeps it.
    for (const Route &existing : e.routes)
        if (existing.path == route.path) {
            m_plan.problems << QStringLiteral("%1:%2%3 is wanted twice")
                                   .arg(host)
                                   .arg(port)
                                   .arg(QString::fromUtf8(route.path));
            return;
        }
    e.routes.push_back(std::move(route));
}

// Plans one entry. Each branch adds its media first, since the routes need the index, and a
// metafile's link must name exactly the path and port at which its stream is routed.
void PlanBuilder::addEntry(WindowId window, const CatalogueEntry &entry)
{
    const StreamAddress &a = entry.address;
    const QString host = hostOf(m_slots, a.slot);
    const QString path = a.path;
    const QString text = spokenText(entry);
    // The window's tag keeps equal keys in two windows from sharing a media file.
    const QString id = windowTag(window) + QLatin1Char('-') + entry.key;
    // Used for http links, which must repeat a port named in the address.
    const QString authority = host + (a.port ? QStringLiteral(":%1").arg(*a.port) : QString());
    const QString problem = QStringLiteral("%1 %2: no content for %3")
                                .arg(windowTag(window), entry.key, composeAddress(a, m_slots));
    if (host.isEmpty()) {
        m_plan.problems << problem;
        return;
    }
    // The same address in two windows is one stream, made once.
    const QString address = composeAddress(a, m_slots);
    // The first window to bring an address decides the id, text and format; later ones add
    // nothing.
    if (m_addresses.contains(address))
        return;
    m_addresses.insert(address);

    if (a.scheme == QLatin1String("rtsp") || a.scheme == QLatin1String("pnm")) {
        // pnm is reached over RTSP at the same host and path.
        const int media = addMedia(id, MediaFormat::Speech, text, 0, true);
        addRoute(Protocol::Rtsp, host, a.port.value_or(RtspPort),
                 Route{path.toUtf8(), Content::RtspStream, {}, media});
        return;
    }
    if (a.scheme == QLatin1String("mms")) {
        // The address does not tell sound from picture, so the window decides.
        const bool video = window == WindowId::VideoWindow;
        const int media = addMedia(id, video ? MediaFormat::WmvAsf : MediaFormat::WmaAsf, text,
                                   LiveClipSeconds, true);
        // Both routes share one piece of media. A port in the address applies to the HTTP route
        // only; MMS over TCP stays on 1755.
        addRoute(Protocol::Http, host, a.port.value_or(HttpPort),
                 Route{path.toUtf8(), Content::MmsStream, {}, media});
        addRoute(Protocol::Mmst, host, MmstPort,
                 Route{path.toUtf8(), Content::MmsStream, {}, media});
        return;
    }
    if (a.scheme != QLatin1String("http")) {
        m_plan.problems << problem;
        return;
    }
    const int port = a.port.value_or(HttpPort);
    // Only for testing the endings; routes keep the path's own spelling, as clients ask for it.
    const QString lower = path.toLower();

    // Tested before the endings, or "/ramgen/a.rm" would be taken for a plain download. The prefix
    // is cut without its last slash, which leaves "/a.rm" as the target.
    if (path.startsWith(QStringLiteral("/ramgen/"))) {
        // RealServer's ramgen: a metafile naming the same file over RTSP.
        const QString target = path.mid(int(qstrlen("/ramgen")));
        const int media = addMedia(id, MediaFormat::Speech, text, 0, true);
        addRtsp(host, target, media);
        addMetafile(host, port, path, Content::RealMetafile,
                    QStringLiteral("rtsp://%1%2\r\n").arg(host, target).toUtf8());
    } else if (lower.endsWith(QStringLiteral(".ram"))) {
        const QString target = replaceSuffix(path, QStringLiteral(".ram"), QStringLiteral(".rm"));
        const int media = addMedia(id, MediaFormat::Speech, text, 0, true);
        addRtsp(host, target, media);
        addMetafile(host, port, path, Content::RealMetafile,
                    QStringLiteral("rtsp://%1%2\r\n").arg(host, target).toUtf8());
    } else if (lower.endsWith(QStringLiteral(".rpm"))) {
        // Unlike .ram, this leads to a file over http that is played once, on the same host and
        // port as the metafile.
        const QString target = replaceSuffix(path, QStringLiteral(".rpm"), QStringLiteral(".rm"));
        const int media = addMedia(id, MediaFormat::RealAudio, text, EpisodeSeconds, false);
        addRoute(Protocol::Http, host, port,
                 Route{target.toUtf8(), Content::RealMediaFile, {}, media});
        addMetafile(host, port, path, Content::RealMetafile,
                    QStringLiteral("http://%1%2\r\n").arg(authority, target).toUtf8());
    } else if (lower.endsWith(QStringLiteral(".rm")) || lower.endsWith(QStringLiteral(".ra"))) {
        const int media = addMedia(id, MediaFormat::RealAudio, text, EpisodeSeconds, false);
        addRoute(Protocol::Http, host, port,
                 Route{path.toUtf8(), Content::RealMediaFile, {}, media});
    } else if (lower.endsWith(QStringLiteral(".pls"))) {
        // "/live.pls" lists the stream "/live" on the same server; the length of -1 tells players
        // that it has no end.
        const QString stream = replaceSuffix(path, QStringLiteral(".pls"), QString());
        const int media = addMedia(id, MediaFormat::Mp3, text, LiveClipSeconds, true);
        addRoute(Protocol::Http, host, port, Route{stream.toUtf8(), Content::IcyStream, {}, media});
        addMetafile(host, port, path, Content::PlsMetafile,
                    QStringLiteral("[playlist]\r\nNumberOfEntries=1\r\nFile1=http://%1%2\r\n"
                                   "Title1=%3\r\nLength1=-1\r\nVersion=2\r\n")
                        .arg(authority, stream, text)
                        .toUtf8());
    } else if (lower.endsWith(QStringLiteral(".asx"))) {
        const QString stream = replaceSuffix(path, QStringLiteral(".asx"), QString());
        const int media = addMedia(id, MediaFormat::WmvAsf, text, LiveClipSeconds, true);
        // Served on the default port even if the page has another, because the mms link below
        // carries only the host.
        addRoute(Protocol::Http, host, HttpPort,
                 Route{stream.toUtf8(), Content::MmsStream, {}, media});
        addRoute(Protocol::Mmst, host, MmstPort,
                 Route{stream.toUtf8(), Content::MmsStream, {}, media});
        // The text becomes markup here, so characters such as & and < have to be escaped.
        addMetafile(host, port, path, Content::AsxMetafile,
                    QStringLiteral("<ASX version=\"3.0\">\r\n<Title>%1</Title>\r\n<Entry>\r\n"
                                   "<Title>%1</Title>\r\n<Ref href=\"mms://%2%3\"/>\r\n</Entry>\r\n"
                                   "</ASX>\r\n")
                        .arg(text.toHtmlEscaped(), host, stream)
                        .toUtf8());
    } else if (path.startsWith(AlbumPage)) {
        // The album page answers with a metafile of the album's songs, each its own stream.
        bool ok = false;
        // Everything after the prefix must be a number; a further query parameter makes the
        // conversion fail and the entry a problem.
        const int number = path.mid(AlbumPage.size()).toInt(&ok);
        if (!ok) {
            m_plan.problems << problem;
            return;
        }
        QByteArray body;
        // The album number is part of each song's path, which keeps the songs of two albums on one
        // host apart.
        for (int n = 1; n <= songCount(number); ++n) {
            const QString song = QStringLiteral("/music/songs/%1/%2.rm").arg(number).arg(n);
            const int media =
                addMedia(QStringLiteral("%1-%2").arg(id).arg(n), MediaFormat::Speech,
                         text + QStringLiteral("，") + chineseOrdinal(n), SongSeconds, false);
            addRtsp(host, song, media);
            body += QStringLiteral("rtsp://%1%2\r\n").arg(host, song).toUtf8();
        }
        addMetafile(host, port, path, Content::RealMetafile, body);
    } else {
        m_plan.problems << problem;
    }
}

} // namespace

// The path must match byte for byte, query included. The pointer leads into this plan and holds
// while its routes are unchanged; null means nothing is served there.
const Route *StationPlan::find(Protocol protocol, const QString &host, int port,
                               const QByteArray &path) const
{
    for (const Endpoint &e : endpoints)
        if (e.protocol == protocol && e.host == host && e.port == port)
            for (const Route &r : e.routes)
                if (r.path == path)
                    return &r;
    return nullptr;
}

StationPlan stationPlan(const ServerSlotTable &slotTable)
{
    PlanBuilder builder(slotTable);
    // This order settles which window's entry is kept when an address occurs twice, and fixes the
    // numbering of the media.
    for (WindowId window : {WindowId::RadioWindow, WindowId::VideoWindow, WindowId::AlbumWindow})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            if (const auto *entry = std::get_if<CatalogueEntry>(&node))
                builder.addEntry(window, *entry);
        });
    return builder.take();
}

QString mediaFileName(const Media &media)
{
    switch (media.format) {
    case MediaFormat::Speech:
        return media.id + QStringLiteral(".wav");
    case MediaFormat::Mp3:
        return media.id + QStringLiteral(".mp3");
    case MediaFormat::WmaAsf:
    case MediaFormat::WmvAsf:
        return media.id + QStringLiteral(".asf");
    case MediaFormat::RealAudio:
        return media.id + QStringLiteral(".rm");
    }
    Q_UNREACHABLE();
}

QByteArray mediaPlanText(const StationPlan &plan)
{
    // Indexed by the value of MediaFormat, so the names must keep the order of that enum.
    static const char *const formats[] = {"speech", "mp3", "wma", "wmv", "real"};
    QByteArray out;
    for (const Media &m : plan.media) {
        QString text = m.text;
        // A tab or line break inside the text would split the record.
        text.replace(QRegularExpression(QStringLiteral("[\\t\\r\\n]")), QStringLiteral(" "));
        // The text is filled in last, so that a percent sign and digit in it are not taken for a
        // placeholder.
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                   .arg(m.id, QLatin1String(formats[int(m.format)]))
                   .arg(m.seconds)
                   .arg(m.toneHz)
                   .arg(m.endless ? 1 : 0)
                   .arg(text)
                   .toUtf8();
    }
    return out;
}
