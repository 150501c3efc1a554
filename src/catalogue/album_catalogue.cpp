/*
 * Builds the album window's menu tree: one group of albums, then an item that leads back to the
 * radio window. Each album row passes through a local helper that turns an album number into a
 * server path and leaves the rest to the shared entry constructor. catalogueFor runs the builder
 * once and keeps the result.
 */
#include "builtin_catalogues.h"
#include "catalogue_rows.h"

using namespace catalogue_rows;

namespace {

// Every album plays through the audio engine from the album server of slot 25.
MenuNode album(const char *key, const char *caption, const char *nowPlaying, int albumNumber)
{
    // Album 859, for instance, gives "/music/play_song.asp?alb_id=859".
    const QByteArray path = "/music/play_song.asp?alb_id=" + QByteArray::number(albumNumber);
    // constData points into path's own buffer; that is enough because entry copies the text into a
    // QString before path goes away.
    return entry(key, caption, nowPlaying, EngineKind::AudioEngine, "http", 25, noPort,
                 path.constData());
}

} // namespace

// Row order is menu order. The inert row keeps its place in the menu but carries no address, so it
// bypasses the album helper.
WindowCatalogue albumCatalogue()
{
    // clang-format off
    return {WindowId::AlbumWindow,
            {
                group("beyond", "BEYOND专辑",
                      {
                          album("Bestofmillennium1", "Best of millennium1", "Best of millennium1", 859),
                          album("Bestofmillennium2", "Best of millennium2", "Best of millennium2", 860),
                          album("zaijian", "再见理想", "再见理想", 888),
                          album("leyunv", "乐与怒", "乐与怒", 1174),
                          album("yongyuan", "永远等待 ", "永远等待", 894),
                          album("Together", "Together", "Together", 2166),
                          album("dadi", "大地[国语] ", "大地[国语]", 889),
                          album("huannian", "怀念家驹[情歌版]", "怀念家驹[情歌版]", 892),
                          album("xinnian", "信念[国语]", "信念[国语]", 896),
                          album("yanla", "亚拉伯跳舞女郎", "亚拉伯跳舞女郎", 897),
                          album("zhelinan", "这里那里[国语]", "这里那里[国语]", 898),
                          album("erlou", "二楼后座 ", "二楼后座 ", 885),
                          // Names its own album; the text "惊喜" belongs to the item below.
                          album("qingjiang", "请将手放开", "请将手放开", 890),
                          inert("jingxi", "惊喜 "),
                          album("bujianbuc", "不见不散", "不见不散", 139),
                          album("GoodTime", "Good Time", "Good Time", 146),
                          album("Playback", "PLAY BACK", "PLAY BACK", 893),
                      }),
                action("over", "回到Sonfel", WindowId::RadioWindow),
            }};
    // clang-format on
}
