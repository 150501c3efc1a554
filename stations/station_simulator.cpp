/*
 * Starts one station for each endpoint of the plan, by protocol, and owns them all until it is
 * destroyed itself. Endpoints are started in plan order, and the first failure ends the start.
 */
#include "station_simulator.h"

#include <QHostAddress>
#include <QHostInfo>

namespace {

// Slot hosts are normally IPv4 literals; a name is looked up once at start.
QHostAddress addressOf(const QString &host)
{
    QHostAddress address(host);
    if (!address.isNull())
        return address;
    for (const QHostAddress &a : QHostInfo::fromName(host).addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return {};
}

} // namespace

// Only references are kept, so the plan and the media library must outlive the simulator.
StationSimulator::StationSimulator(const StationPlan &plan, const MediaLibrary &media)
    : m_plan(plan), m_media(media)
{
}

StationSimulator::~StationSimulator() = default;

// After a failure the stations already listening stay in their lists and go with the simulator.
bool StationSimulator::listen(QString *error)
{
    for (const Endpoint &endpoint : m_plan.endpoints) {
        const QHostAddress address = addressOf(endpoint.host);
        // A name without an IPv4 address ends up here too.
        if (address.isNull()) {
            *error = QStringLiteral("cannot find the address of %1").arg(endpoint.host);
            return false;
        }
        if (endpoint.protocol == Protocol::Http) {
            auto station = std::make_unique<HttpStation>(endpoint, m_plan, m_media);
            if (!station->listen(address, error))
                return false;
            m_http.push_back(std::move(station));
        } else if (endpoint.protocol == Protocol::Mmst) {
            auto station = std::make_unique<MmstStation>(endpoint, m_media);
            if (!station->listen(address, error))
                return false;
            m_mmst.push_back(std::move(station));
        } else if (endpoint.protocol == Protocol::Rtsp) {
            auto station = std::make_unique<RtspStation>(address.toString(), endpoint.port);
            // Paths are mounted before the server listens, so the first client already finds them.
            // The route's media index picks the voice from the library.
            for (const Route &route : endpoint.routes)
                station->mount(route.path, m_media[route.media].voice);
            if (!station->listen(error))
                return false;
            m_rtsp.push_back(std::move(station));
        }
    }
    return true;
}
