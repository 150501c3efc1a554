#include "resolver_messages.h"

#include "server_text.h"

namespace ResolverMessage {

// Addresses are cut short, the status line is small; and isolated, so that a server's text
// cannot reorder the words around it.
static QString shown(const QString &address)
{
    return isolated(inertText(address, 60));
}

QString refused(const QString &address)
{
    return QStringLiteral("拒绝播放：不支持的地址 %1").arg(shown(address));
}
QString invalid(const QString &address)
{
    return QStringLiteral("拒绝播放：无效的地址 %1").arg(shown(address));
}
QString redirectRefused(const QString &target)
{
    return QStringLiteral("拒绝跳转：不支持的地址 %1").arg(shown(target));
}

} // namespace ResolverMessage
