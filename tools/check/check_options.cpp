/*
 * Reads the command line in one pass from left to right. Flags set a bool, options with a value
 * consume the argument after them, and the rest are collected as keys. The first mistake ends the
 * pass with nullopt and a message in error, even after --help.
 */
#include "check_options.h"

// The extern declaration in the header gives this const array external linkage; the 20 repeats the
// default in CheckOptions.
const char checkUsage[] =
    "usage: sonfel-check [--jobs N] [--seconds N] [--slots FILE] [--tsv] [[WINDOW:]KEY...]\n"
    "  plays every catalogue entry (or the keys given) and prints one row per entry:\n"
    "  window, key, caption, address, verdict, reason, time to sound, stream title;\n"
    "  --seconds: how long each address opened may take to a second of sound (20)\n";

std::optional<CheckOptions> parseCheckOptions(const QStringList &arguments, QString *error)
{
    CheckOptions options;
    // Argument 0 is the program's name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        if (arg == QLatin1String("--tsv")) {
            options.tsv = true;
            continue;
        }
        const bool takesValue = arg == QLatin1String("--jobs") ||
                                arg == QLatin1String("--seconds") ||
                                arg == QLatin1String("--slots");
        if (!takesValue) {
            if (arg.startsWith(QLatin1String("--"))) {
                *error = QStringLiteral("unexpected argument: %1").arg(arg);
                return std::nullopt;
            }
            options.keys << arg;
            continue;
        }
        // Stepping i here keeps the value from being read again as a key; arg still refers to the
        // option.
        if (++i >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        const QString &value = arguments[i];
        bool ok = true;
        if (arg == QLatin1String("--jobs")) {
            options.jobs = value.toInt(&ok);
            // A failed conversion leaves ok false, and the range is tested only after a good one:
            // 1 and 16 pass, 0 and 17 do not.
            ok = ok && options.jobs >= 1 && options.jobs <= 16;
        } else if (arg == QLatin1String("--seconds")) {
            options.seconds = value.toDouble(&ok);
            ok = ok && options.seconds >= 1 && options.seconds <= 600;
        } else {
            options.slotsFile = value;
        }
        if (!ok) {
            *error = QStringLiteral("bad value for %1: %2").arg(arg, value);
            return std::nullopt;
        }
    }
    return options;
}
