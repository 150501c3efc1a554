#pragma once
// Whether the session bus answers a client's greeting in time. libdbus waits without end for a
// bus that takes the connection and never answers its authentication (a stopped daemon), and
// Qt's exit waits for libdbus; so the engines ask the bus this first.

// True also when the bus is reached other than by a Unix socket: libdbus is then left to try.
bool sessionBusAnswers(int timeoutMs);
