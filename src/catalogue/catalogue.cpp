/*
 * Holds the three window trees and answers questions about them: which tree a window has, which
 * node a key names, and what address an entry's parts spell. The trees are built on first use and
 * never change, so references and pointers into them stay valid while the program runs.
 */
#include "catalogue.h"

#include "builtin_catalogues.h"
#include "server_slots.h"

// The explicit return type matters: without it the lambda would return a QString copy and this
// function a dangling reference. Every alternative of the variant must have a key field for the
// generic lambda to compile.
const QString &MenuNode::key() const
{
    return std::visit([](const auto &node) -> const QString & { return node.key; },
                      static_cast<const variant &>(*this));
}

const QString &MenuNode::caption() const
{
    return std::visit([](const auto &node) -> const QString & { return node.caption; },
                      static_cast<const variant &>(*this));
}

QString windowTag(WindowId window)
{
    switch (window) {
    case WindowId::RadioWindow:
        return QStringLiteral("radio");
    case WindowId::VideoWindow:
        return QStringLiteral("video");
    case WindowId::AlbumWindow:
        return QStringLiteral("album");
    }
    Q_UNREACHABLE();
}

// The first call builds all three trees, whichever window it asks for.
const WindowCatalogue &catalogueFor(WindowId window)
{
    static const WindowCatalogue radio = radioCatalogue();
    static const WindowCatalogue video = videoCatalogue();
    static const WindowCatalogue album = albumCatalogue();
    switch (window) {
    case WindowId::RadioWindow:
        return radio;
    case WindowId::VideoWindow:
        return video;
    case WindowId::AlbumWindow:
        return album;
    }
    Q_UNREACHABLE();
}

// Depth first, a group before its children, so the first match in menu order wins if a key
// repeats.
static const MenuNode *findIn(const std::vector<MenuNode> &nodes, const QString &key)
{
    for (const MenuNode &node : nodes) {
        if (node.key() == key)
            return &node;
        if (const auto *group = std::get_if<MenuGroup>(&node))
            if (const MenuNode *found = findIn(group->children, key))
                return found;
    }
    return nullptr;
}

const MenuNode *findNode(const WindowCatalogue &catalogue, const QString &key)
{
    return findIn(catalogue.nodes, key);
}

// A slot of 2 with port 554 gives scheme, "://", the host of slot 2, ":554" and the path. A slot
// number absent from the table leaves the host empty.
QString composeAddress(const StreamAddress &address, const ServerSlotTable &table)
{
    QString result = address.scheme + QStringLiteral("://");
    for (const ServerSlot &slot : table)
        if (slot.number == address.slot)
            result += slot.host;
    // Tests whether a port is present, not its value.
    if (address.port)
        result += QLatin1Char(':') + QString::number(*address.port);
    return result + address.path;
}

QString composeAddress(const StreamAddress &address)
{
    return composeAddress(address, serverSlots());
}
