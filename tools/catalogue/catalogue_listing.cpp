/*
 * Flattens the three menu trees into one text table. forEachNode walks each window's tree, columns
 * turns a node into nine fields, and catalogueListing joins them with tabs and ends each row with
 * a newline.
 */
#include "catalogue_listing.h"

#include "catalogue.h"

#include <QStringList>

namespace {

QStringList columns(WindowId window, int depth, const MenuNode &node)
{
    // window, depth, kind, key, caption, now playing, engine, address, target
    QStringList row{
        windowTag(window), QString::number(depth), {}, node.key(), node.caption(), {}, {}, {}, {}};
    if (std::holds_alternative<MenuGroup>(node)) {
        row[2] = QStringLiteral("group");
    } else if (const auto *entry = std::get_if<CatalogueEntry>(&node)) {
        row[2] = QStringLiteral("entry");
        row[5] = entry->nowPlayingText.value_or(QString());
        row[6] = entry->engine == EngineKind::AudioEngine ? QStringLiteral("audio")
                                                          : QStringLiteral("video");
        row[7] = composeAddress(entry->address);
    } else if (const auto *action = std::get_if<MenuAction>(&node)) {
        row[2] = QStringLiteral("action");
        row[8] = windowTag(action->target);
    } else {
        // Any remaining kind of node still gets its row, with key and caption.
        row[2] = QStringLiteral("inert");
    }
    return row;
}

} // namespace

QString catalogueListing()
{
    QString out;
    for (WindowId window : {WindowId::RadioWindow, WindowId::VideoWindow, WindowId::AlbumWindow})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int depth) {
            out += columns(window, depth, node).join(QLatin1Char('\t')) + QLatin1Char('\n');
        });
    return out;
}
