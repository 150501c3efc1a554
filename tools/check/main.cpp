// sonfel-check: plays every entry of the build's catalogue (or the keys given) through the
// radio's own engines, several at a time, and prints one row per entry saying whether it played,
// why not, how soon its sound started and its stream title; exit status 0 only if all played.

#include "allocator_arenas.h"
#include "check_options.h"
#include "check_run.h"
#include "check_table.h"
#include "slot_table_file.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <unistd.h>

namespace {

void writeLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char **argv)
{
    limitAllocatorArenas(); // as the radio does: the check stands for its engines
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const std::optional<CheckOptions> options = parseCheckOptions(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "sonfel-check: %s\n%s", qPrintable(error), checkUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(checkUsage, stdout);
        return 0;
    }
    std::optional<ServerSlotTable> slotTable;
    if (!options->slotsFile.isEmpty() && !(slotTable = readSlotTable(options->slotsFile, &error))) {
        std::fprintf(stderr, "sonfel-check: %s\n", qPrintable(error));
        return 2;
    }
    std::optional<std::vector<CheckTarget>> targets =
        checkTargets(options->keys, slotTable ? &*slotTable : nullptr, &error);
    if (!targets) {
        std::fprintf(stderr, "sonfel-check: %s\n", qPrintable(error));
        return 2;
    }

    // No entry needs a screen: the video engine's picture is drawn into memory offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise

    QList<QStringList> known{checkHeader()};
    for (const CheckTarget &target : *targets)
        known << checkRow(target, {}).mid(0, 5);
    known << widestRows();
    const QList<int> widths = textWidths(known);
    const auto line = [&](const QStringList &fields) {
        return options->tsv ? tsvLine(fields) : textLine(fields, widths);
    };
    const bool progress = isatty(STDERR_FILENO);

    CheckRun run(std::move(*targets), options->jobs, options->seconds);
    const size_t total = run.targets().size();
    std::vector<std::optional<QStringList>> rows(total);
    size_t printed = 0;
    int done = 0, failed = 0;
    const auto showProgress = [&] {
        if (progress)
            std::fprintf(stderr, "\r\033[Ksonfel-check: %d of %zu checked, %d failed, %d playing",
                         done, total, failed, run.playing());
    };
    writeLine(stdout, line(checkHeader()));
    QObject::connect(&run, &CheckRun::decided, &app, [&](int index, const CheckResult &result) {
        ++done;
        failed += result.played ? 0 : 1;
        rows[size_t(index)] = checkRow(run.targets()[size_t(index)], result);
        if (progress)
            std::fputs("\r\033[K", stderr);
        // Rows come out in menu order, each as soon as those before it are decided.
        for (; printed < total && rows[printed]; ++printed)
            writeLine(stdout, line(*rows[printed]));
        showProgress();
    });
    QObject::connect(&run, &CheckRun::finished, &app, [&](int failures) {
        if (progress)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "sonfel-check: %zu of %zu entries played\n", total - failures, total);
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    });
    QTimer::singleShot(0, &run, [&] {
        run.start();
        showProgress();
    });
    return app.exec();
}
