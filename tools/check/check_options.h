#pragma once
// The command line of sonfel-check.

#include <QString>
#include <QStringList>

#include <optional>

struct CheckOptions {
    int jobs = 4;        // entries played at once, as many engines as the radio holds
    double seconds = 20; // how long each address opened may take to play a second of sound
    bool tsv = false;
    bool help = false; // --help: the usage, and nothing else
    QString slotsFile; // another server slot table to check instead of the build's
    QStringList keys;  // "key" or "window:key"; empty means every entry
};

// The options, or nullopt with error set to what is wrong.
std::optional<CheckOptions> parseCheckOptions(const QStringList &arguments, QString *error);

extern const char checkUsage[];
