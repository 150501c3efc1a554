#pragma once
// The command line of sonfel-probe.

#include <QString>
#include <QStringList>

#include <optional>

struct ProbeOptions {
    bool video = false;  // --engine video
    double seconds = 10; // how long to listen, after the last skip when skips are asked for
    int next = 0;
    int previous = 0;
    QString wavFile;
    // Hides the element this many seconds after the start (negative: never), as a window that
    // goes behind another hides its engine while it plays on.
    double hideAfter = -1;
    bool systemOutput = false; // the system's sound output, as the radio plays, not a null one
    bool help = false;         // --help: the usage, and nothing else
    QString address;
};

// The options, or nullopt with error set to what is wrong.
std::optional<ProbeOptions> parseProbeOptions(const QStringList &arguments, QString *error);

extern const char probeUsage[];
