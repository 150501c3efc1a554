/*
 * Builds the radio window's menu tree: stations grouped by kind, a nested group of zodiac songs, a
 * radio play in parts, and items that lead to the other two windows. Rows give a slot number
 * instead of a host, so the tree holds no server names; composeAddress joins the two later. Song
 * rows differ only by sign, so a local helper derives their caption, text and path from one
 * string.
 */
#include "builtin_catalogues.h"
#include "catalogue_rows.h"

using namespace catalogue_rows;

namespace {

// One-letter names keep each table row on one line. In this table the rtsp and pnm rows use this
// engine, as do the http rows apart from the one whose path ends in ".asx".
constexpr auto A = EngineKind::AudioEngine;
// Used by every mms row here and by the http row with the ".asx" path.
constexpr auto V = EngineKind::VideoEngine;

// The sign serves three times: as caption, as now-playing text and as file name. Changing its
// spelling for the menu therefore changes the address too. "金牛座" gives "/music/12星座之歌/金牛座.ra" on
// slot 15, with no port.
MenuNode zodiac(const char *key, const char *sign)
{
    // Each path is the folder of the twelve songs, the sign's name and ".ra".
    const QByteArray path = QByteArray("/music/12星座之歌/") + sign + ".ra";
    // The path is joined as raw UTF-8 bytes and decoded in one go by entry, which copies it before
    // the local buffer is released.
    return entry(key, sign, sign, A, "rtsp", 15, noPort, path.constData());
}

} // namespace

// Arguments of an entry row run key, caption, now-playing text, engine, scheme, slot, port, path.
// Caption and now-playing text are separate because they often differ, as where only the caption
// carries a star. Rows may share a slot: "z1" and "z3" both use slot 19 with port 8080 and differ
// in the path alone. A port goes in its own argument, while a colon inside a path, as in the "am"
// row, is plain path text. Keys should stay unique within this tree, since findNode stops at the
// first match.
WindowCatalogue radioCatalogue()
{
    // clang-format off
    return {WindowId::RadioWindow,
            {
                group("music", "音乐台",
                      {
                          entry("bj", "北京音乐台 ★", "北京音乐台", A, "http", 1, noPort, "/script/live.ram"),
                          entry("zgyyw", "中广音乐网 ★", "中广音乐网", A, "rtsp", 2, 554, "/broadcast/BCC/encoder/himusic.rm"),
                          entry("zglx", "中广流行网", "中广流行网", A, "http", 2, noPort, "/ramgen/broadcast/BCC/encoder/hipop.rm"),
                          entry("zggd", "中广古典网", "中广古典网", A, "rtsp", 2, 554, "/broadcast/BCC/encoder/hiclasic.rm"),
                          entry("yh", "银河流行音乐台 ★", "银河流行音乐台", V, "mms", 3, noPort, "/class"),
                          entry("xq", "心情网络电台", "心情网络电台", A, "rtsp", 4, noPort, "/encoder/live.rm"),
                          entry("yy", "音乐酒吧", "音乐酒吧", A, "rtsp", 5, 6868, "/program/音乐酒吧.rm"),
                          entry("mh", "密花园电台", "密花园电台", A, "pnm", 6, noPort, "/encoder/live.rm"),
                          entry("hk", "香港网上音乐电台 ★", "香港网上音乐电台", A, "http", 7, 1042, "/listen.pls"),
                          entry("mu", "Music Radio", "Music Radio", V, "mms", 8, noPort, "/900"),
                          entry("qk", "情空在线有声频道", "情空在线有声频道", V, "mms", 9, noPort, "/qk520"),
                          entry("sh", "上海东方广播电台流行音乐频率 ★", "上海东方流行音乐台", V, "mms", 10, noPort, "/popmusic"),
                          entry("ld", "BBC 流行乐坛-伦敦 ★", "BBC 流行乐坛-伦敦", A, "http", 11, noPort, "/chinese/popstand.ram"),
                          entry("nt", "NTCast -韩国", "NTCast-韩国", A, "http", 12, noPort, "/listen.pls"),
                          entry("ch", "CH1-avexnetTV－韩国 欧美", "CH1-avexnetTV-日本", V, "http", 13, noPort, "/ch01_300.asx"),
                          entry("ja", "JAPAN-A-RADIO－日本 ★", "Japan-A-Radio－日本", A, "http", 14, 8046, "/listen.pls"),
                          group("xz", "星座歌",
                                {
                                    zodiac("jn", "金牛座"),
                                    zodiac("tx", "天蝎座"),
                                    zodiac("jx", "巨蟹座"),
                                    zodiac("my", "牧羊座"),
                                    zodiac("mx", "魔蝎座"),
                                    zodiac("sz", "双子座"),
                                    zodiac("sy", "双鱼座"),
                                    zodiac("szz", "狮子座"),
                                    zodiac("ss", "射手座"),
                                    zodiac("sn", "处女座"),
                                    zodiac("tp", "天平座"),
                                    zodiac("sp", "水瓶座"),
                                }),
                      }),
                group("en", "英语台",
                      {
                          entry("am", "美国之音 ★", "美国之音VOANews", A, "rtsp", 16, noPort, "/live/D/1702/2110/v0001/reflector:48984"),
                          entry("zg", "中国国际广播电台", "中国国际广播电台", A, "http", 17, noPort, "/fm915.ram"),
                      }),
                group("news", "新闻台",
                      {
                          entry("jy", "教育廣播電台 ★", "教育廣播電台", V, "mms", 18, noPort, "/NER-FM"),
                          entry("z1", "中央电台第一套 ★", "中央电台第一套", A, "http", 19, 8080, "/ramgen/encoder/cr1"),
                          entry("z3", "中央电台第三套", "中央电台第三套", A, "http", 19, 8080, "/ramgen/encoder/cr3"),
                          entry("hs", "好事聯播網", "好事聯播網", V, "mms", 18, noPort, "/best983"),
                          entry("world", "环球广播电台", "环球广播电台", A, "http", 20, noPort, "/nea/Mand2/TUBE0001.rpm"),
                      }),
                group("tv", "友情赠送★ ",
                      {
                          action("yydst", "音乐电视台", WindowId::VideoWindow),
                          action("beyond", "BEYOND之夜－历代专辑", WindowId::AlbumWindow),
                          group("diyic", "第一次亲密接触广播剧",
                                {
                                    entry("one", "第一部", "第一部", A, "http", 21, noPort, "/36188voice1/36188rm/第一次亲密接触.rm"),
                                    entry("senod", "第二部", "第二部", A, "http", 21, noPort, "/36188voice1/36188rm/first02.rm"),
                                    entry("third", "第三部", "第三部", A, "http", 21, noPort, "/36188voice1/36188rm/first03.rm"),
                                }),
                      }),
            }};
    // clang-format on
}
