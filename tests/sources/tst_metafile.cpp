// The metafile parser against the shapes real servers sent: each row is named after the quirk
// it exercises and asserts the exact clips (address [title] || fallbacks) and refusals.

#include "metafile.h"
#include "metafile_detect.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

namespace {

QString describe(const Clip &clip)
{
    QString text = clip.address;
    if (!clip.title.isEmpty())
        text += QStringLiteral(" [%1]").arg(clip.title);
    for (const QString &fallback : clip.fallbacks)
        text += QStringLiteral(" || ") + fallback;
    return text;
}

// Keeps the order of the clips, so comparing the lists also checks the playing order.
QStringList describe(const std::vector<Clip> &clips)
{
    QStringList list;
    for (const Clip &clip : clips)
        list.append(describe(clip));
    return list;
}

// Lets the tables hold readable text while the parser gets it in another encoding. The encoding is
// looked up by name, and which names beyond the Unicode ones and Latin-1 exist depends on how Qt
// was built, so the GBK rows need a Qt that knows GBK. A byte-order mark is written only on
// request.
QByteArray encoded(const char *encoding, const QString &text, bool bom = false)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

} // namespace

// Tests two functions: parseMetafile, which turns a whole body into a kind, clips and refusals,
// and guessContent, which judges the first bytes while more may still come. Both take the bytes,
// the content type and the address, and the tables set these against each other to fix which one
// wins. The tests without a table build large inputs in code, to check the limits on clips, bytes,
// refusals, nesting and time.
class TestMetafile : public QObject {
    Q_OBJECT
private slots:
    void parsesRealWorldShapes_data();
    void parsesRealWorldShapes();
    void keepsAtMostTheClipLimit();
    void readsOnlyTheFirstMebibyte();
    void boundsRefusalsAndNesting();
    void rejectsBinaryMediaQuickly();
    void guessesFromFirstBytes_data();
    void guessesFromFirstBytes();
};

// The base address has two uses: relative entries are resolved against it, and its file extension
// can decide the kind when the content type says nothing. Refusals are expected as written in the
// metafile, clips in their resolved form.
void TestMetafile::parsesRealWorldShapes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("base");
    QTest::addColumn<MetafileKind>("kind");
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<QStringList>("refused");
    const QStringList none;
    const QString ram = QStringLiteral("audio/x-pn-realaudio");

    // RealAudio metafiles
    QTest::newRow("ram: ramgen answer, pnm after --stop-- not played")
        << QByteArray("rtsp://real.example.com:554/audio/song.rm\r\n--stop--\r\n"
                      "pnm://real.example.com/audio/song.rm\r\n")
        << ram << "http://real.example.com/ramgen/audio/song.rm" << MetafileKind::Ram
        << QStringList{"rtsp://real.example.com:554/audio/song.rm"} << none;
    // A # counts as a comment mark after leading spaces too. The pnm line is played here, so in
    // the row above it was --stop-- that dropped it, not its scheme.
    QTest::newRow("ram: comments, indented comments and blank lines")
        << QByteArray("# RealAudio metafile\n\nrtsp://h/a.ra\n   # rtsp://h/old.ra\n\n"
                      "pnm://h/b.ra\n")
        << ram << "http://h/live.ram" << MetafileKind::Ram
        << QStringList{"rtsp://h/a.ra", "pnm://h/b.ra"} << none;
    // A bare name stays in /albums/beyond/, a leading slash replaces the whole path, ../ goes up
    // to /albums/, and a leading // keeps nothing but the scheme of the base.
    QTest::newRow("ram: relative lines resolved against the metafile")
        << QByteArray("01.rm\n/music/02.rm\n../03.rm\nsub/04.rm?x=1\n//mirror.example.com/05.rm\n")
        << ram << "http://h/albums/beyond/list.ram" << MetafileKind::Ram
        << QStringList{"http://h/albums/beyond/01.rm", "http://h/music/02.rm",
                       "http://h/albums/03.rm", "http://h/albums/beyond/sub/04.rm?x=1",
                       "http://mirror.example.com/05.rm"}
        << none;
    // The line becomes an address on host h because the base is http. The PLS row with a file base
    // shows the other case, where the same text is refused.
    QTest::newRow("ram: path-absolute line stays on the server, never a local file")
        << QByteArray("/etc/passwd\n") << ram << "http://h/x.ram" << MetafileKind::Ram
        << QStringList{"http://h/etc/passwd"} << none;
    // Of the seven parameters only cloakport is left, and it must then follow the question mark
    // directly although it stood in the middle. The title is percent-decoded as UTF-8 before it is
    // shown.
    QTest::newRow("ram: Real parameters stripped, other query kept, title decoded")
        << QByteArray("rtsp://h/a.rm?title=%E5%85%89%E8%BE%89%E5%B2%81%E6%9C%88&author=Beyond"
                      "&start=0:10&end=3:00&cloakport=8080&copyright=(c)1990&abstract=x\n")
        << ram << "http://h/a.ram" << MetafileKind::Ram
        << QStringList{"rtsp://h/a.rm?cloakport=8080 [光辉岁月]"} << none;
    // No parameter is left here, so the question mark has to go as well. The quotes are removed
    // and the two spaces in the title become one.
    QTest::newRow("ram: quoted title with spaces, screensize and mode, keys in capitals")
        << QByteArray("rtsp://h/a.rm?TITLE=\"Amani  Live\"&screensize=double&Mode=normal\n") << ram
        << "http://h/a.ram" << MetafileKind::Ram << QStringList{"rtsp://h/a.rm [Amani Live]"}
        << none;
    // The mark must be removed before the lines are read, or the first address would not begin
    // with its scheme.
    QTest::newRow("ram: UTF-8 byte-order mark and CR/LF")
        << QByteArray("\xEF\xBB\xBFrtsp://h/a.rm\r\nrtsp://h/b.rm\r\n") << ram << "http://h/a.ram"
        << MetafileKind::Ram << QStringList{"rtsp://h/a.rm", "rtsp://h/b.rm"} << none;
    QTest::newRow("ram: bare CR line ends")
        << QByteArray("rtsp://h/a.rm\rrtsp://h/b.rm\r") << ram << "http://h/a.ram"
        << MetafileKind::Ram << QStringList{"rtsp://h/a.rm", "rtsp://h/b.rm"} << none;
    // Addresses with mms stay as they are; the change to mmsh belongs to the http addresses of
    // reference files.
    QTest::newRow("ram: every network scheme accepted, scheme case lowered")
        << QByteArray("http://h/1\nhttps://h/2\nRTSP://h/3\nmms://h/4\nmmsh://h/5\n"
                      "mmst://h/6\nPnm://h/7\n")
        << ram << "http://h/a.ram" << MetafileKind::Ram
        << QStringList{"http://h/1", "https://h/2", "rtsp://h/3", "mms://h/4",
                       "mmsh://h/5", "mmst://h/6",  "pnm://h/7"}
        << none;
    // The refusals keep their order and their exact text, and the one good line among them still
    // becomes a clip. The http line is refused although its scheme is allowed, because three
    // slashes leave it without a host.
    QTest::newRow("ram: local files and pseudo-protocols refused")
        << QByteArray("file:///etc/passwd\nrtsp://h/ok.rm\nav://lavfi:sine\n"
                      "concat:/etc/a|/etc/b\nsubfile,,start,0,end,0,,:/etc/passwd\n"
                      "data:audio/mp3;base64,AAAA\nC:\\Music\\a.rm\n\\\\server\\share\\a.rm\n"
                      "http:///etc/passwd\nftp://h/a.rm\nrtmp://h/live\nytdl://x\nlavf://x\n"
                      "udp://h:1234\nfd://0\n")
        << ram << "http://h/x.ram" << MetafileKind::Ram << QStringList{"rtsp://h/ok.rm"}
        << QStringList{"file:///etc/passwd",
                       "av://lavfi:sine",
                       "concat:/etc/a|/etc/b",
                       "subfile,,start,0,end,0,,:/etc/passwd",
                       "data:audio/mp3;base64,AAAA",
                       "C:\\Music\\a.rm",
                       "\\\\server\\share\\a.rm",
                       "http:///etc/passwd",
                       "ftp://h/a.rm",
                       "rtmp://h/live",
                       "ytdl://x",
                       "lavf://x",
                       "udp://h:1234",
                       "fd://0"};
    // The RAM type settles the kind, but the lines must not be taken for relative names: "The file
    // was not found." would otherwise resolve to an address on h.
    QTest::newRow("ram: error page served under a RAM type yields nothing")
        << QByteArray("<html><body><h1>Not Found</h1>\nThe file was not found.\n</body></html>")
        << ram << "http://h/x.ram" << MetafileKind::Ram << none << none;
    // With no content type the extension decides, and the same address then serves to resolve
    // live.rm within /radio/.
    QTest::newRow("ram: plugin metafile known by its .rpm name alone")
        << QByteArray("live.rm\n") << QString() << "http://h/radio/live.rpm" << MetafileKind::Ram
        << QStringList{"http://h/radio/live.rm"} << none;
    // Neither text/html nor the .asp address points to a metafile, so the kind has to come from
    // the lines themselves, which are addresses throughout. The type also carries a charset
    // parameter.
    QTest::newRow("ram: album page answering a bare list as text/html")
        << QByteArray("rtsp://h/beyond/3/01.rm\r\nrtsp://h/beyond/3/02.rm\r\n")
        << "text/html; charset=gb2312"
        << "http://h/music/play_song.asp?alb_id=3" << MetafileKind::Ram
        << QStringList{"rtsp://h/beyond/3/01.rm", "rtsp://h/beyond/3/02.rm"} << none;
    // The characters must not come back percent-encoded, and the colon in the last part of the
    // path must not be taken for the end of a scheme or for a port.
    QTest::newRow("ram: Chinese path kept as written")
        << QByteArray("rtsp://h/音乐/海阔天空:1.rm\n") << ram << "http://h/a.ram"
        << MetafileKind::Ram << QStringList{"rtsp://h/音乐/海阔天空:1.rm"} << none;

    // Windows Media metafiles
    QTest::newRow("asx: several Refs in one entry are fallbacks in order")
        << QByteArray("<ASX version=\"3.0\">\r\n<TITLE>CRI Live</TITLE>\r\n<ENTRY>\r\n"
                      "<TITLE>China Radio</TITLE>\r\n<REF HREF=\"mms://wm.example.cn/live\"/>\r\n"
                      "<REF HREF=\"http://wm.example.cn:8080/live\"/>\r\n"
                      "<REF HREF=\"rtsp://wm.example.cn/live\"/>\r\n</ENTRY>\r\n</ASX>\r\n")
        << "video/x-ms-asf"
        << "http://wm.example.cn/live.asx" << MetafileKind::Asx
        << QStringList{"mms://wm.example.cn/live [China Radio] || http://wm.example.cn:8080/live"
                       " || rtsp://wm.example.cn/live"}
        << none;
    // An unquoted value has to end at the closing bracket, and spaces around the equals sign are
    // allowed. Strict XML would reject the first form.
    QTest::newRow("asx: tags and attributes in any case, unquoted and single-quoted")
        << QByteArray("<asx VERSION=3><Entry><ref href=mms://h/a></Entry>"
                      "<eNtRy><Ref HREF = 'mms://h/b' /></eNtRy></asx>")
        << "video/x-ms-asx"
        << "http://h/x.asx" << MetafileKind::Asx << QStringList{"mms://h/a", "mms://h/b"} << none;
    // A bare & is an error in XML, so a strict parser would lose this entry. Here &type is no
    // entity and stays, while &amp; becomes a plain &.
    QTest::newRow("asx: bare & in a URL kept, &amp; decoded")
        << QByteArray("<asx version=\"3.0\"><entry><ref href=\"http://h/play.asp?id=1&type=wma"
                      "&amp;q=2\"/></entry></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx
        << QStringList{"http://h/play.asp?id=1&type=wma&q=2"} << none;
    // The parser only returns the addresses and does not open the inner lists. The relative
    // list2.asx is already resolved, so whoever follows it does not need this file's address.
    QTest::newRow("asx: EntryRef and a Ref to another ASX are clips to resolve further")
        << QByteArray("<asx version=\"3.0\"><entryref href=\"http://h/more.asx\"/>"
                      "<entry><ref href=\"list2.asx\"/></entry></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx
        << QStringList{"http://h/more.asx", "http://h/list2.asx"} << none;
    QTest::newRow("asx: Base of the file and of an entry")
        << QByteArray("<asx version=\"3.0\"><base href=\"http://media.example.com/vod/\"/>"
                      "<entry><ref href=\"song1.wma\"/></entry>"
                      "<entry><base href=\"mms://other.example.com/x/\"/><ref href=\"song2.wma\"/>"
                      "</entry></asx>")
        << QString() << "http://h/list.asx" << MetafileKind::Asx
        << QStringList{"http://media.example.com/vod/song1.wma",
                       "mms://other.example.com/x/song2.wma"}
        << none;
    // Several elements carry an href, inside and outside the entry, but here just the one in Ref
    // becomes a clip. The other links are not listed as refused either.
    QTest::newRow("asx: Banner and MoreInfo links are not clips")
        << QByteArray("<asx version=\"3.0\"><moreinfo href=\"http://h/home.html\"/><entry>"
                      "<banner href=\"http://h/ad.gif\"><moreinfo href=\"http://h/ad.html\"/>"
                      "</banner><moreinfo href=\"http://h/info.html\"/>"
                      "<ref href=\"mms://h/a\"/></entry></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx << QStringList{"mms://h/a"} << none;
    // Nothing in the file or its type names the encoding, so it must be told from the bytes, which
    // are not valid UTF-8.
    QTest::newRow("asx: undeclared GBK title")
        << encoded("GBK", QStringLiteral("<asx version=\"3.0\"><entry><title>北京音乐台 ★</title>"
                                         "<ref href=\"mms://h/bj\"/></entry></asx>"))
        << "video/x-ms-asf"
        << "http://h/bj.asx" << MetafileKind::Asx << QStringList{"mms://h/bj [北京音乐台 ★]"}
        << none;
    // The bytes contradict the declaration, and the bytes win: decoding them as declared would
    // garble the title.
    QTest::newRow("asx: GBK under an XML declaration claiming UTF-8")
        << encoded("GBK", QStringLiteral(
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<asx version=\"3.0\">"
                              "<entry><title>音乐之声</title><ref href=\"mms://h/y\"/>"
                              "</entry></asx>"))
        << QString() << "http://h/y.wax" << MetafileKind::Asx << QStringList{"mms://h/y [音乐之声]"}
        << none;
    // In UTF-16LE each ASCII character has a zero byte after it. The byte-order mark must
    // therefore be evaluated before control bytes are taken as a sign of binary media.
    QTest::newRow("asx: UTF-16 with byte-order mark, as Notepad saves it")
        << encoded("UTF-16LE",
                   QStringLiteral("<asx version=\"3.0\"><entry><title>海阔天空</title>"
                                  "<ref href=\"mms://h/hk\"/></entry></asx>\r\n"),
                   true)
        << "video/x-ms-asf"
        << "http://h/hk.asx" << MetafileKind::Asx << QStringList{"mms://h/hk [海阔天空]"} << none;
    // The second entry tag ends the open title, Ref and entry before it. Hence One belongs to the
    // first clip only, and the second address is a clip of its own, not a fallback.
    QTest::newRow("asx: unclosed Entry and Ref elements")
        << QByteArray("<asx version=\"3.0\"><entry><ref href=\"mms://h/1\"><title>One"
                      "<entry><ref href=\"mms://h/2\"></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx << QStringList{"mms://h/1 [One]", "mms://h/2"}
        << none;
    // The count of 2 is not carried out: the entry inside Repeat appears once, in its place. Tags
    // within a comment must not be seen at all.
    QTest::newRow("asx: Repeat contents and commented-out entries")
        << QByteArray("<asx version=\"3.0\"><!-- <entry><ref href=\"mms://h/old\"/></entry> -->"
                      "<repeat count=\"2\"><entry><ref href=\"mms://h/a\"/></entry></repeat>"
                      "<entry><ref href=\"mms://h/b\"/></entry></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx << QStringList{"mms://h/a", "mms://h/b"} << none;
    // The type says HTML and the address has no extension, so the root element alone decides. It
    // must be found behind the byte-order mark, the declaration and a comment.
    QTest::newRow("asx: sniffed behind an XML prolog on an address without extension")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- generated -->\r\n"
                      "<Asx Version=\"3.0\"><Entry><Ref href=\"mms://h/live\"/></Entry></Asx>")
        << "text/html"
        << "http://h/cgi-bin/live" << MetafileKind::Asx << QStringList{"mms://h/live"} << none;
    // In the first entry the next Ref moves up from fallback to main address. The second entry has
    // nothing left and yields no clip, rather than one with an empty address. Refusals of both
    // entries go into one list.
    QTest::newRow("asx: refused Ref leaves the entry with its others")
        << QByteArray(
               "<asx version=\"3.0\"><entry><ref href=\"file:///C:/a.wma\"/>"
               "<ref href=\"mms://h/a\"/></entry><entry><ref href=\"data:,x\"/></entry></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx << QStringList{"mms://h/a"}
        << QStringList{"file:///C:/a.wma", "data:,x"};
    // The line break with its surrounding spaces becomes a single space, and spaces at both ends
    // are dropped, including the one after the character reference.
    QTest::newRow("asx: title entities and whitespace")
        << QByteArray("<asx version=\"3.0\"><entry><title>  Rock &amp;\r\n  Roll &#x263A; </title>"
                      "<ref href=\"mms://h/r\"/></entry></asx>")
        << "video/x-ms-asf"
        << "http://h/x.asx" << MetafileKind::Asx << QStringList{"mms://h/r [Rock & Roll ☺]"}
        << none;
    // The type video/x-ms-asf is used both for playlists and for the media itself, so it cannot
    // settle the kind alone. In the HTML row above, the RAM type could.
    QTest::newRow("asx: ASF type on a text without <asx> and not a list is not a metafile")
        << QByteArray("Welcome to our server") << "video/x-ms-asf"
        << "http://h/live" << MetafileKind::NotMetafile << none << none;

    // Windows Media reference files
    QTest::newRow("reference: WMS answer, http meaning MMS over HTTP")
        << QByteArray("[Reference]\r\nRef1=http://wm.example.com/live?MSWMExt=.asf\r\n"
                      "Ref2=http://192.0.2.1:80/live?MSWMExt=.asf\r\n")
        << "video/x-ms-asf"
        << "http://wm.example.com/live" << MetafileKind::Reference
        << QStringList{"mmsh://wm.example.com/live?MSWMExt=.asf"
                       " || http://wm.example.com/live?MSWMExt=.asf"
                       " || mmsh://192.0.2.1:80/live?MSWMExt=.asf"
                       " || http://192.0.2.1:80/live?MSWMExt=.asf"}
        << none;
    // Both Refs form one clip, ordered by their number and not by their line. These mms addresses
    // stay single, whereas each http one in the row above is tried as mmsh first and then as http.
    QTest::newRow("reference: keys in any case, numbers out of order")
        << QByteArray("[reference]\nREF2=mms://h/b\nref1=mms://h/a\n") << QString() << "http://h/x"
        << MetafileKind::Reference << QStringList{"mms://h/a || mms://h/b"} << none;

    // Shoutcast and other PLS
    QTest::newRow("pls: Shoutcast directory answer")
        << QByteArray("[playlist]\nnumberofentries=2\nFile1=http://s1.example.com:8000/\n"
                      "Title1=(#1 - 120/500) Radio X\nLength1=-1\n"
                      "File2=http://s2.example.com:8010/\nTitle2=(#2 - 3/50) Radio X\nLength2=-1\n"
                      "Version=2\n")
        << "audio/x-scpls"
        << "http://yp.example.com/sbin/tunein-station.pls?id=1" << MetafileKind::Pls
        << QStringList{"http://s1.example.com:8000/ [(#1 - 120/500) Radio X]",
                       "http://s2.example.com:8010/ [(#2 - 3/50) Radio X]"}
        << none;
    // The entries 3, 1 and 7 come out as 1, 3, 7. Title3 finds its File by number although another
    // line stands between them, Title5 has no File and is ignored, and the claimed count of 9 has
    // no effect.
    QTest::newRow("pls: keys in any case, gaps, out of order, NumberOfEntries lies")
        << QByteArray("[Playlist]\r\nNumberOfEntries=9\r\nfile3=http://h/c\r\nFILE1=http://h/a\r\n"
                      "title3=C\r\nFile7 = http://h/g\r\nTitle5=no file\r\n")
        << "audio/x-scpls"
        << "http://h/x.pls" << MetafileKind::Pls
        << QStringList{"http://h/a", "http://h/c [C]", "http://h/g"} << none;
    QTest::newRow("pls: relative File entries")
        << QByteArray("[playlist]\nFile1=stream.mp3\nFile2=/top.mp3\n") << QString()
        << "http://h/dir/x.pls" << MetafileKind::Pls
        << QStringList{"http://h/dir/stream.mp3", "http://h/top.mp3"} << none;
    // The address has no extension either, so the content type is all that tells this from plain
    // text.
    QTest::newRow("pls: no [playlist] header, known by its type")
        << QByteArray("File1=http://h/a\n") << "audio/x-scpls"
        << "http://h/tune" << MetafileKind::Pls << QStringList{"http://h/a"} << none;
    // Against a file base the first entry would resolve to a local file, so it is refused, and
    // reported as written rather than resolved. The kind remains Pls though no clip is left.
    QTest::newRow("pls: local file entry refused")
        << QByteArray("[playlist]\nFile1=/etc/passwd\nFile2=file:///etc/shadow\n")
        << "audio/x-scpls"
        << "file:///tmp/x.pls" << MetafileKind::Pls << none
        << QStringList{"/etc/passwd", "file:///etc/shadow"};

    // M3U
    QTest::newRow("m3u: EXTINF titles, relative and absolute entries")
        << QByteArray("#EXTM3U\n#EXTINF:-1,北京音乐台\nhttp://h/bj\n#EXTINF:215,Beyond - 海阔天空\n"
                      "songs/02.mp3\nsongs/03.mp3\n")
        << "audio/x-mpegurl"
        << "http://h/list.m3u" << MetafileKind::M3u
        << QStringList{"http://h/bj [北京音乐台]", "http://h/songs/02.mp3 [Beyond - 海阔天空]",
                       "http://h/songs/03.mp3"}
        << none;
    // The title starts after the first comma outside quotes. Cutting at the first comma of the
    // line would give a title beginning with b and the rest of the attributes.
    QTest::newRow("m3u: EXTINF attributes with quoted commas")
        << QByteArray("#EXTM3U\r\n#EXTINF:-1 tvg-name=\"a,b\" group-title=\"x\",Title Here\r\n"
                      "http://h/x\r\n")
        << QString() << "http://h/list" << MetafileKind::M3u
        << QStringList{"http://h/x [Title Here]"} << none;
    // The EXT-X-TARGETDURATION tag marks an HLS playlist, whose entries are segments of one
    // stream. Taken as a list, seg1.ts would become a clip lasting ten seconds.
    QTest::newRow("m3u8: HLS media playlist is left to the player")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg1.ts\n")
        << "application/vnd.apple.mpegurl"
        << "http://h/live.m3u8" << MetafileKind::NotMetafile << none << none;
    // Without #EXTM3U and without a type, bare names like these could be any text; the .m3u
    // extension is the only hint.
    QTest::newRow("m3u: no header, known by its name")
        << QByteArray("a.mp3\nb.mp3\n") << QString() << "http://h/x.m3u" << MetafileKind::M3u
        << QStringList{"http://h/a.mp3", "http://h/b.mp3"} << none;

    // SMIL
    QTest::newRow("smil: RealPlayer album with meta base and seq")
        << QByteArray("<smil>\n <head>\n  <meta name=\"base\" "
                      "content=\"rtsp://real.example.com/album/\"/>\n"
                      "  <layout><root-layout width=\"200\" height=\"50\"/></layout>\n </head>\n"
                      " <body><seq>\n  <audio src=\"01.rm\" title=\"Song One\"/>\n"
                      "  <audio src=\"02.rm\" title=\"Song Two\"/>\n </seq></body>\n</smil>\n")
        << "application/smil"
        << "http://h/album.smil" << MetafileKind::Smil
        << QStringList{"rtsp://real.example.com/album/01.rm [Song One]",
                       "rtsp://real.example.com/album/02.rm [Song Two]"}
        << none;
    // The first alternative is taken, and the second appears neither as a clip nor as a fallback.
    // The audio after the switch is not part of the choice and follows as its own clip.
    QTest::newRow("smil: one alternative of a switch")
        << QByteArray("<smil><body><switch><audio src=\"rtsp://h/hi.rm\" system-bitrate=\"80000\"/>"
                      "<audio src=\"rtsp://h/lo.rm\" system-bitrate=\"20000\"/></switch>"
                      "<audio src=\"rtsp://h/after.rm\"/></body></smil>")
        << QString() << "http://h/x.smi" << MetafileKind::Smil
        << QStringList{"rtsp://h/hi.rm", "rtsp://h/after.rm"} << none;
    // Media meant to play in parallel come out as separate clips in document order. The img and
    // textstream addresses are left out without being counted as refused.
    QTest::newRow("smil: video, ref and media in par; pictures and text skipped")
        << QByteArray("<smil><body><par><video src=\"rtsp://h/v.rm\"/><img src=\"rtsp://h/p.rp\"/>"
                      "<ref src=\"rtsp://h/r.rm\"/><media src=\"rtsp://h/m.rm\"/>"
                      "<textstream src=\"rtsp://h/t.rt\"/></par></body></smil>")
        << QString() << "http://h/x.smil" << MetafileKind::Smil
        << QStringList{"rtsp://h/v.rm", "rtsp://h/r.rm", "rtsp://h/m.rm"} << none;
    // A refused address does not use up the switch: the search goes on to the next alternative,
    // even when its audio lies deeper, inside a par. The refusal is still reported.
    QTest::newRow("smil: switch passes over an alternative that is refused")
        << QByteArray("<smil><body><switch><audio src=\"file:///x.rm\"/>"
                      "<par><audio src=\"rtsp://h/ok.rm\"/></par></switch></body></smil>")
        << QString() << "http://h/x.smil" << MetafileKind::Smil << QStringList{"rtsp://h/ok.rm"}
        << QStringList{"file:///x.rm"};
    // Elements must be recognised by the part of the name after the prefix, for the root as well
    // as for body, seq and audio.
    QTest::newRow("smil: SMIL 2 namespace prefix and declaration")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil:smil xmlns:smil="
                      "\"http://www.w3.org/2001/SMIL20/Language\"><smil:body><smil:seq>"
                      "<smil:audio src=\"http://h/a.mp3\"/></smil:seq></smil:body></smil:smil>")
        << QString() << "http://h/x.smil" << MetafileKind::Smil << QStringList{"http://h/a.mp3"}
        << none;

    // Media and other things that are not metafiles, whatever their label says
    QTest::newRow("media: MP3 with ID3 tag under a .ram name")
        << QByteArray("ID3\x03\x00\x00\x00\x00\x0f\x76TIT2", 14) << ram << "http://h/a.ram"
        << MetafileKind::NotMetafile << none << none;
    // The leading bytes settle it, although the type, the extension and the readable address
    // behind them all suggest a list.
    QTest::newRow("media: MP3 frame labelled as M3U")
        << QByteArray("\xFF\xFB\x90\x64rtsp://h/x\n", 15) << "audio/x-mpegurl"
        << "http://h/x.m3u" << MetafileKind::NotMetafile << none << none;
    // The length is given because the data contains zero bytes; a QByteArray made from the bare
    // literal would end at the first one.
    QTest::newRow("media: ASF header served as video/x-ms-asf")
        << QByteArray("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16)
        << "video/x-ms-asf"
        << "http://h/live.asx" << MetafileKind::NotMetafile << none << none;
    QTest::newRow("media: RealMedia .RMF served as audio/x-pn-realaudio")
        << QByteArray(".RMF\x00\x00\x00\x12\x00\x01", 10) << ram << "http://h/a.rm"
        << MetafileKind::NotMetafile << none << none;
    QTest::newRow("media: RealAudio 1.0 .ra")
        << QByteArray(".ra\xfd\x00\x04", 6) << "audio/vnd.rn-realaudio"
        << "http://h/a.ra" << MetafileKind::NotMetafile << none << none;
    QTest::newRow("media: Ogg under a .pls name")
        << QByteArray("OggS\x00\x02", 6) << QString() << "http://h/x.pls"
        << MetafileKind::NotMetafile << none << none;
    // An address within a page does not make it a list. Compare the album page above, also
    // text/html, where the body consists of nothing but addresses.
    QTest::newRow("media: HTML page with an address in it")
        << QByteArray("<html><body><a href=\"rtsp://h/a.rm\">listen</a></body></html>\n")
        << "text/html"
        << "http://h/index.html" << MetafileKind::NotMetafile << none << none;
    // The RAM type and the .ram name together are not enough when there is no content.
    QTest::newRow("media: empty body")
        << QByteArray() << ram << "http://h/a.ram" << MetafileKind::NotMetafile << none << none;
}

void TestMetafile::parsesRealWorldShapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, contentType);
    QFETCH(QString, base);
    QFETCH(MetafileKind, kind);
    QFETCH(QStringList, clips);
    QFETCH(QStringList, refused);

    // The kind is compared first, since a wrong kind usually explains wrong clips, and a failed
    // QCOMPARE ends the row.
    const MetafileParse parse = parseMetafile(bytes, contentType, QUrl(base));
    QCOMPARE(parse.kind, kind);
    QCOMPARE(describe(parse.clips), clips);
    QCOMPARE(parse.refused, refused);
}

void TestMetafile::keepsAtMostTheClipLimit()
{
    // 5000 PLS entries written backwards: the first 1000 by number are kept, in order.
    QByteArray pls = "[playlist]\n";
    // Writing the highest number first shows that sorting comes before cutting: a parser that
    // stopped after 1000 lines would keep entries 5000 down to 4001.
    for (int i = 5000; i >= 1; --i)
        pls += "File" + QByteArray::number(i) + "=http://h/" + QByteArray::number(i) + "\n";
    const MetafileParse parse = parseMetafile(pls, QString(), QUrl("http://h/x.pls"));
    QCOMPARE(parse.clips.size(), size_t(MetafileMaxClips));
    for (size_t i = 0; i < parse.clips.size(); ++i)
        QCOMPARE(parse.clips[i].address, QStringLiteral("http://h/%1").arg(i + 1));

    // 100 000 short RAM lines, the shape of a hostile playlist.
    QByteArray ram;
    for (int i = 0; i < 100000; ++i)
        ram += QByteArray::number(i) + "\n";
    const MetafileParse big = parseMetafile(ram, "audio/x-pn-realaudio", QUrl("http://h/a.ram"));
    QCOMPARE(big.clips.size(), size_t(MetafileMaxClips));
    QCOMPARE(big.clips.back().address, QStringLiteral("http://h/999"));
}

void TestMetafile::readsOnlyTheFirstMebibyte()
{
    QByteArray ram = "rtsp://h/first.rm\n";
    // The filler is one long comment line, as large as the limit by itself. With the 18 bytes of
    // the first address before it, the cut falls inside the comment, so no half address is left at
    // the end and the second address lies wholly beyond.
    ram += QByteArray(MetafileMaxBytes, '#');
    ram += "\nrtsp://h/beyond-the-limit.rm\n";
    const MetafileParse parse = parseMetafile(ram, "audio/x-pn-realaudio", QUrl("http://h/a.ram"));
    QCOMPARE(describe(parse.clips), QStringList{"rtsp://h/first.rm"});
}

void TestMetafile::boundsRefusalsAndNesting()
{
    QByteArray ram;
    // The 500 refused lines must not pile up without bound either; the first ones are kept,
    // beginning with number 0.
    for (int i = 0; i < 500; ++i)
        ram += "file:///tmp/" + QByteArray::number(i) + "\n";
    const MetafileParse refusals =
        parseMetafile(ram, "audio/x-pn-realaudio", QUrl("http://h/a.ram"));
    QVERIFY(refusals.clips.empty());
    QCOMPARE(refusals.refused.size(), MetafileMaxRefused);
    QCOMPARE(refusals.refused.first(), QStringLiteral("file:///tmp/0"));

    // Elements nested 200 000 deep must neither overflow the stack nor lose the entry.
    QByteArray deep = "<asx version=\"3.0\">";
    // The elements are never closed, so all of them are open when the entry arrives. At five bytes
    // each they take 1 000 000 bytes, which leaves the entry within the first mebibyte; more
    // levels or longer tags could push it past the cut.
    for (int i = 0; i < 200000; ++i)
        deep += "<asx>";
    deep += "<entry><ref href=\"mms://h/deep\"/></entry>";
    const MetafileParse nested = parseMetafile(deep, QString(), QUrl("http://h/x.asx"));
    QCOMPARE(nested.kind, MetafileKind::Asx);
    QCOMPARE(describe(nested.clips), QStringList{"mms://h/deep"});
}

void TestMetafile::rejectsBinaryMediaQuickly()
{
    QByteArray noise(MetafileMaxBytes, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char &byte : noise)
        byte = char(generator.bounded(256));
    noise[0] = 'x'; // no magic number: only the control bytes give it away
    QElapsedTimer timer;
    timer.start();
    // The .ram address claims a metafile in all four cases, so even with an empty type the content
    // alone must lead to the refusal. The 100 ms checked below cover the four parses together.
    for (const char *type : {"audio/x-pn-realaudio", "video/x-ms-asf", "audio/x-scpls", ""})
        QCOMPARE(parseMetafile(noise, type, QUrl("http://h/a.ram")).kind,
                 MetafileKind::NotMetafile);
    QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
}

// The complete column tells whether the whole body has come. Undecided asks for more bytes, which
// makes sense only while complete is false; both complete rows expect a decision.
void TestMetafile::guessesFromFirstBytes_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<ContentGuess>("guess");
    QTest::newRow("mp3 sync in two bytes") << QByteArray("\xFF\xFB", 2) << "audio/mpeg"
                                           << "http://h/live" << false << ContentGuess::Media;
    // These two bytes could still grow into .RMF or turn out to be text, and choosing either now
    // could be wrong.
    QTest::newRow("too few bytes to rule out RealMedia")
        << QByteArray(".R") << "audio/x-pn-realaudio"
        << "http://h/a.rm" << false << ContentGuess::Undecided;
    QTest::newRow("RealMedia under a RAM type")
        << QByteArray(".RMF\x00\x00\x00\x12\x00\x01\x00\x00\x00\x00\x00\x00\x00", 17)
        << "audio/x-pn-realaudio"
        << "http://h/a.rm" << false << ContentGuess::Media;
    // An address at the start under a RAM type is enough for a decision before the body is
    // complete, even though the .rm name suggests media.
    QTest::newRow("ramgen text under a RAM type")
        << QByteArray("rtsp://h:554/a/b.rm\r\n") << "audio/x-pn-realaudio"
        << "http://h/ramgen/a/b.rm" << false << ContentGuess::Metafile;
    // The root element outweighs the text/html type, and the entry need not have ended yet.
    QTest::newRow("ASX root early in a long answer")
        << QByteArray("<ASX version=\"3.0\">\r\n<ENTRY>") << "text/html"
        << "http://h/x.asp" << false << ContentGuess::Metafile;
    QTest::newRow("short complete address list")
        << QByteArray("rtsp://h/a.rm\n") << "text/plain"
        << "http://h/a.asp" << true << ContentGuess::Metafile;
    QTest::newRow("text page without signature waits for more")
        << QByteArray("<html><head><title>x</title>") << "text/html"
        << "http://h/" << false << ContentGuess::Undecided;
    // Media here means no more than leaving the content to the player. The 28 bytes of the row
    // above are too few to give up on a signature, while these 2006 are enough.
    QTest::newRow("text page is left to the player once enough has come")
        << QByteArray("<html>") + QByteArray(2000, ' ') << "text/html"
        << "http://h/" << false << ContentGuess::Media;
    // Nothing more will come, so waiting is no option. The answer agrees with parseMetafile, which
    // reports an empty body as NotMetafile.
    QTest::newRow("empty complete body") << QByteArray() << "text/plain"
                                         << "http://h/a" << true << ContentGuess::Media;
}

void TestMetafile::guessesFromFirstBytes()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QString, contentType);
    QFETCH(QString, address);
    QFETCH(bool, complete);
    QFETCH(ContentGuess, guess);
    QCOMPARE(guessContent(prefix, contentType, QUrl(address), complete), guess);
}

// Creates a QCoreApplication but no GUI application, so the tests run without a display. The moc
// output is included below because the class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestMetafile)
#include "tst_metafile.moc"
