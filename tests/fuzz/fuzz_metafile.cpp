// libFuzzer target: any bytes, under any of the content types servers send, must parse without
// a crash, leak or undefined behaviour, and never yield a clip a stream may not use.

#include "metafile.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

const char *const contentTypes[] = {
    "",
    "audio/x-pn-realaudio",
    "audio/x-pn-realaudio-plugin",
    "video/x-ms-asf",
    "video/x-ms-wvx",
    "audio/x-ms-wax",
    "application/smil",
    "audio/x-scpls",
    "audio/x-mpegurl",
    "application/vnd.apple.mpegurl",
    "text/plain",
    "text/html; charset=gbk",
    "audio/mpeg",
    "application/octet-stream",
};

const char *const bases[] = {
    "http://127.48.0.25/music/play_song.asp?alb_id=859",
    "http://radio.example.org/listen.pls",
    "http://tv.example.org/ch01_300.asx",
    "http://radio.example.org/ramgen/encoder/cr1",
    "https://radio.example.org/a/b/c.smil",
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the content type and the metafile's own address.
    const std::uint8_t pick = data[0];
    const QString contentType = QString::fromLatin1(contentTypes[pick % std::size(contentTypes)]);
    const QUrl base(QString::fromLatin1(bases[(pick / 16) % std::size(bases)]));
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const MetafileParse parse = parseMetafile(bytes, contentType, base);
    check(parse.clips.size() <= std::size_t(MetafileMaxClips));
    if (parse.kind == MetafileKind::NotMetafile)
        check(parse.clips.empty());
    for (const Clip &clip : parse.clips) {
        check(isNetworkScheme(QUrl(clip.address).scheme()));
        for (const QString &fallback : clip.fallbacks)
            check(isNetworkScheme(QUrl(fallback).scheme()));
    }
    return 0;
}
