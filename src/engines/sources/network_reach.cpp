/*
 * Ranks the host of a URL by how near it is, judging by its written form, and compares the ranks
 * of two URLs.
 */
#include "network_reach.h"

#include <QHostAddress>

namespace {

// Nearest first: leadsInward compares these with <, so reordering them changes its answers.
enum class Reach { Loopback, Local, Public };

Reach reachOf(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host == u"localhost" || host.endsWith(u".localhost"))
        return Reach::Loopback;
    const QHostAddress address(host);
    if (address.isNull())
        return Reach::Public; // a name: what it resolves to is not known here
    if (address.isLoopback() || address == QHostAddress::AnyIPv4 ||
        address == QHostAddress::AnyIPv6)
        return Reach::Loopback;
    // Private ranges, shared address space, link-local and unique local addresses.
    static const std::pair<QHostAddress, int> local[] = {
        QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
        QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
        QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
        QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
        QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")),
    };
    bool isV4 = false;
    const QHostAddress plain(address.toIPv4Address(&isV4)); // an IPv4-mapped IPv6 address too
    const QHostAddress &checked = isV4 ? plain : address;
    if (isV4 && checked.isLoopback())
        return Reach::Loopback;
    for (const auto &subnet : local)
        if (checked.isInSubnet(subnet))
            return Reach::Local;
    return Reach::Public;
}

} // namespace

bool leadsInward(const QUrl &from, const QUrl &target)
{
    return reachOf(target) < reachOf(from);
}
