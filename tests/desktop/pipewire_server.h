#pragma once
// A PipeWire sound server of the test's own, headless: pipewire, its session manager
// (wireplumber) and its PulseAudio service (pipewire-pulse) in a private runtime folder, on a
// private session bus, with a null sink. PulseAudio clients reach it through PULSE_SERVER.

#include "desktop_bus.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class PipeWireServer {
public:
    ~PipeWireServer();
    // Starts the three daemons; false when they would not start.
    bool start();
    // The address for PULSE_SERVER.
    QByteArray pulseAddress() const;

private:
    bool startDaemon(const QString &program);

    QTemporaryDir m_dir;
    EngineTest::PrivateSessionBus m_bus;
    std::vector<std::unique_ptr<QProcess>> m_daemons;
};
