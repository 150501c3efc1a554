#pragma once
// The built-in catalogue: every entry a listener can choose, as one menu tree per window.
// The data is constant and lives for the whole process; callers refer to nodes, never copy them.

#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

enum class WindowId { RadioWindow, VideoWindow, AlbumWindow };

enum class EngineKind { VideoEngine, AudioEngine };

// The host of one stream server. Slots are fixed at build time (see server_slots.h).
struct ServerSlot {
    int number = 0; // 1 to 25
    QString host;   // DNS name or dotted IPv4, no scheme, port or path
};

using ServerSlotTable = std::array<ServerSlot, 25>;

struct StreamAddress {
    QString scheme;          // "http", "rtsp", "mms" or "pnm"
    int slot = 0;            // ServerSlot number
    std::optional<int> port; // only where the catalogue gives one
    QString path;            // from the first '/' on, query included, exactly as listed
};

struct CatalogueEntry {
    QString key;
    QString caption;
    std::optional<QString> nowPlayingText; // absent in the video window, which has no label
    EngineKind engine;
    StreamAddress address;
};

struct MenuAction {
    QString key;
    QString caption;
    WindowId target;
};

// A leaf that starts nothing when chosen.
struct InertItem {
    QString key;
    QString caption;
};

struct MenuNode;

struct MenuGroup {
    QString key;
    QString caption;
    std::vector<MenuNode> children;
};

struct MenuNode : std::variant<MenuGroup, CatalogueEntry, MenuAction, InertItem> {
    using variant::variant;
    const QString &key() const;
    const QString &caption() const;
};

struct WindowCatalogue {
    WindowId window;
    std::vector<MenuNode> nodes; // the menu bar, left to right
};

// "radio", "video" or "album": how tools and logs name a window.
QString windowTag(WindowId window);

// The window's tree; the same object on every call.
const WindowCatalogue &catalogueFor(WindowId window);

// The node with exactly this key anywhere in the tree, or nullptr.
const MenuNode *findNode(const WindowCatalogue &catalogue, const QString &key);

// scheme "://" host [":" port] path, unescaped, with the build's slot hosts.
QString composeAddress(const StreamAddress &address);
// The same with another slot table, for a deployer's what-if and for tests.
QString composeAddress(const StreamAddress &address, const ServerSlotTable &table);

// Calls visit(node, depth) for every node, depth first in menu order; depth starts at 1.
template <typename Visit>
void forEachNode(const std::vector<MenuNode> &nodes, Visit &&visit, int depth = 1)
{
    for (const MenuNode &node : nodes) {
        visit(node, depth);
        if (const auto *group = std::get_if<MenuGroup>(&node))
            forEachNode(group->children, visit, depth + 1);
    }
}
