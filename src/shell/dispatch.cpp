/*
 * Finds what a key or button stands for in its window and calls the matching operation, passing
 * its Outcome back unchanged. An empty Outcome means success or that there was nothing to do.
 */
#include "dispatch.h"

#include "switch_window.h"

namespace {

// Merges the lambdas into one visitor; a node kind that none of them accepts fails to compile.
template <class... Visitors> struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <class... Visitors> Overloaded(Visitors...) -> Overloaded<Visitors...>;

} // namespace

Outcome dispatchItem(WindowTable &windows, WindowId window, const QString &key)
{
    const MenuNode *node = findNode(catalogueFor(window), key);
    CatalogueWindow *owner = windows.window(window);
    // An unknown key or an absent window is ignored, not reported as a failure.
    if (!node || !owner)
        return {};
    return std::visit(
        Overloaded{
            [&](const CatalogueEntry &entry) { return tune(owner->tuningTarget(), entry); },
            [&](const MenuAction &action) { return switchWindow(windows, window, action); },
            [](const MenuGroup &) { return Outcome(); }, // only opens its submenu
            [](const InertItem &) { return Outcome(); }, // has no action
        },
        static_cast<const MenuNode::variant &>(*node));
}

Outcome dispatchClipButton(WindowTable &windows, WindowId window, ClipButton button)
{
    CatalogueWindow *owner = windows.window(window);
    // Clip buttons act for the album window alone.
    if (window != WindowId::AlbumWindow || !owner)
        return {};
    const TuningTarget album = owner->tuningTarget();
    return button == ClipButton::Next ? nextClip(album) : previousClip(album);
}
