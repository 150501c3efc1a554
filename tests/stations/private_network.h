#pragma once
// Moves the calling process into a network of its own (loopback only, brought up), where the
// station simulator may bind any 127.x.y.z on ports below 1024: a new network namespace for
// root, a new user namespace with root mapped to the caller plus a network namespace for
// anyone else. Call it first thing in main(), while the process has one thread.

#include <QString>

bool enterPrivateNetwork(QString *error);
