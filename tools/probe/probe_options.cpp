/*
 * Goes through the arguments once, left to right after the program's name, filling a ProbeOptions
 * whose defaults stand for whatever is not given. Switches and the address take one argument; the
 * other options also take the one after as their value. The first error ends the parse, and an
 * option with a value, if repeated, keeps the last one.
 */
#include "probe_options.h"

const char probeUsage[] =
    "usage: sonfel-probe [--engine audio|video] [--seconds N] [--next K] [--prev K] "
    "[--wav FILE] [--hide-after S] [--system-output] ADDRESS\n"
    "  plays ADDRESS through the radio's own engine and prints one line per event;\n"
    "  listens N seconds (10) from the first sound, or from the last of K skips to the next\n"
    "  or previous clip, each made once the clip has played a second; --wav writes what a\n"
    "  listener would have heard from the first sound; --hide-after hides the element S seconds\n"
    "  after the start; --system-output plays into the system's sound output, not a null one;\n"
    "  exit status 0 once a second played\n";

std::optional<ProbeOptions> parseProbeOptions(const QStringList &arguments, QString *error)
{
    ProbeOptions options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // The loop goes on, so a later mistake still counts: "--help --seconds 0" fails.
            options.help = true;
            continue;
        }
        if (arg == QLatin1String("--system-output")) {
            options.systemOutput = true;
            continue;
        }
        const bool takesValue =
            arg == QLatin1String("--engine") || arg == QLatin1String("--seconds") ||
            arg == QLatin1String("--next") || arg == QLatin1String("--prev") ||
            arg == QLatin1String("--wav") || arg == QLatin1String("--hide-after");
        if (!takesValue) {
            if (arg.startsWith(QLatin1String("--")) || !options.address.isEmpty()) {
                *error = QStringLiteral("unexpected argument: %1").arg(arg);
                return std::nullopt;
            }
            options.address = arg;
            continue;
        }
        // The next argument is the value whatever it looks like: "--wav --help" names a file
        // "--help". Moving i here also keeps the loop from reading the value again as an argument.
        if (++i >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(arg);
            return std::nullopt;
        }
        const QString &value = arguments[i];
        // Stays true for --wav, which takes any text.
        bool ok = true;
        if (arg == QLatin1String("--engine")) {
            ok = value == QLatin1String("audio") || value == QLatin1String("video");
            options.video = value == QLatin1String("video");
        } else if (arg == QLatin1String("--seconds")) {
            options.seconds = value.toDouble(&ok);
            ok = ok && options.seconds > 0;
        } else if (arg == QLatin1String("--next")) {
            options.next = value.toInt(&ok);
            ok = ok && options.next >= 0;
        } else if (arg == QLatin1String("--prev")) {
            options.previous = value.toInt(&ok);
            ok = ok && options.previous >= 0;
        } else if (arg == QLatin1String("--hide-after")) {
            options.hideAfter = value.toDouble(&ok);
            // Zero is a real delay, while a negative number is refused because it stands for
            // "never" in ProbeOptions.
            ok = ok && options.hideAfter >= 0;
        } else {
            options.wavFile = value;
        }
        if (!ok) {
            *error = QStringLiteral("bad value for %1: %2").arg(arg, value);
            return std::nullopt;
        }
    }
    if (options.address.isEmpty() && !options.help) {
        *error = QStringLiteral("no address given");
        return std::nullopt;
    }
    return options;
}
