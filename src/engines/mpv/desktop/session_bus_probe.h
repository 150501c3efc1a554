#pragma once
// Whether the session bus answers a client's greeting in time. libdbus waits without end for a
// bus that takes the connection and never answers its authentication (a stopped daemon), and
// Qt's exit waits for libdbus; so the engines ask the bus this first.

#include <QByteArray>

// The session bus's address: the one the session announces, else the user's socket where it
// exists; empty when there is none. Connecting to no bus would have libdbus start one through
// X11 (a child process and a wait).
QByteArray sessionBusAddress();

// True also when the bus is reached other than by a Unix socket: libdbus is then left to try.
bool sessionBusAnswers(int timeoutMs);
