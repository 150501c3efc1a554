/*
 * Turns the UTF-8 literals of the catalogue tables into MenuNode values, one function per kind of
 * node. The inherited variant constructors let each returned struct convert to MenuNode by itself.
 */
#pragma once
// Small constructors that keep the built-in tables readable, one row per node.

#include "catalogue.h"

namespace catalogue_rows {

inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline constexpr std::optional<int> noPort = std::nullopt;

// A null nowPlaying means the entry has no such text at all; an empty string would still count as
// a text that is present.
inline MenuNode entry(const char *key, const char *caption, const char *nowPlaying,
                      EngineKind engine, const char *scheme, int slot, std::optional<int> port,
                      const char *path)
{
    return CatalogueEntry{text(key), text(caption),
                          nowPlaying ? std::optional<QString>(text(nowPlaying)) : std::nullopt,
                          engine, StreamAddress{text(scheme), slot, port, text(path)}};
}

// Takes the children by value so that they can be moved into the group.
inline MenuNode group(const char *key, const char *caption, std::vector<MenuNode> children)
{
    return MenuGroup{text(key), text(caption), std::move(children)};
}

inline MenuNode action(const char *key, const char *caption, WindowId target)
{
    return MenuAction{text(key), text(caption), target};
}

inline MenuNode inert(const char *key, const char *caption)
{
    return InertItem{text(key), text(caption)};
}

} // namespace catalogue_rows
