#pragma once
// A request that an element refused: what the listener is told before the program ends.

#include <QString>

#include <optional>

struct Failure {
    int number = 0;
    QString text;
};

// What every request of the system returns: nothing on success, the failure otherwise.
using Outcome = std::optional<Failure>;
