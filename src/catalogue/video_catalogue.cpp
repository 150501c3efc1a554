/*
 * Builds the video window's menu tree: channels and a drama series in nested groups, then an item
 * that leads back to the radio window. Its helper fixes what all the video rows share, namely the
 * video engine, no port and no now-playing text.
 */
#include "builtin_catalogues.h"
#include "catalogue_rows.h"

using namespace catalogue_rows;

namespace {

// The video window has no now-playing label, so its entries carry no text.
MenuNode video(const char *key, const char *caption, const char *scheme, int slot, const char *path)
{
    // The null pointer becomes an absent optional in entry, not an empty text.
    return entry(key, caption, nullptr, EngineKind::VideoEngine, scheme, slot, noPort, path);
}

} // namespace

// Keys need to be unique only within one tree: "one" also occurs in the radio tree, but findNode
// searches a single catalogue.
WindowCatalogue videoCatalogue()
{
    // clang-format off
    return {WindowId::VideoWindow,
            {
                group("japan", "日本音乐电视台",
                      {
                          video("j2", "日本音乐电视台第二台 ★", "http", 13, "/ch02_300.asx"),
                          video("j3", "日本音乐电视台第三台 ★", "http", 13, "/ch01_300.asx"),
                          video("j4", "日本音乐电视台第四台 ★", "http", 13, "/ch03_300.asx"),
                          video("j5", "日本音乐电视台第五台 ★", "mms", 22, "/lfx-bb"),
                      }),
                group("hj", "韩国电视台",
                      {
                          video("start", "韩国星际争霸台 ★", "mms", 23, "/ghemtv/sleague/special_1.wmv"),
                      }),
                group("ds", "电视剧",
                      {
                          group("fu", "福尔摩斯探案",
                                {
                                    video("one", "第一集", "mms", 24, "/fems/01.avi"),
                                    video("sec", "第二集", "mms", 24, "/fems/02.avi"),
                                }),
                      }),
                action("up", "回到收音机", WindowId::RadioWindow),
            }};
    // clang-format on
}
