#pragma once
// Binds one endpoint's TCP server, with a message naming the endpoint when it cannot.

#include "station_plan.h"

#include <QHostAddress>
#include <QTcpServer>

bool listenOnEndpoint(QTcpServer &server, const QHostAddress &address, const Endpoint &endpoint,
                      const QString &scheme, QString *error);
