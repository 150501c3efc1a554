/*
 * Runs the probe and turns its output into lines and time stamps that tests search by pattern.
 * Output is taken in by poll(), so a caller that waits has to keep calling it, and a search sees
 * just what has been polled. m_lines and m_stamps grow together and share one index.
 */
#include "probe_job.h"

ProbeJob::ProbeJob(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt lets a later rule win, so the session's rule goes after those already set.
    const QString rules = environment.value(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       (rules.isEmpty() ? QString() : rules + QLatin1Char(';')) +
                           QStringLiteral("sonfel.session.debug=true"));
    m_process.setProcessEnvironment(environment);
}

ProbeJob::~ProbeJob()
{
    terminate();
}

void ProbeJob::start()
{
    m_started = true;
    m_process.start(m_program, m_arguments);
}

void ProbeJob::restart()
{
    m_partial.clear();
    m_log.clear();
    m_lines.clear();
    m_stamps.clear();
    start();
}

void ProbeJob::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // Takes in what the probe printed while it was ending.
    poll();
}

void ProbeJob::poll()
{
    // What a failure shows of the log: its last lines are the ones that tell why.
    constexpr qsizetype MaxLogBytes = 64 * 1024;
    m_log += m_process.readAllStandardError();
    if (m_log.size() > MaxLogBytes)
        m_log.remove(0, m_log.size() - MaxLogBytes);
    m_partial += m_process.readAllStandardOutput();
    // An unfinished line stays in m_partial for the next poll, so UTF-8 is decoded from whole
    // lines and no character is split.
    for (qsizetype end; (end = m_partial.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(m_partial.left(end)).trimmed();
        m_partial.remove(0, end + 1);
        // "  1.234 text": the probe's seconds since it began, then what happened.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // "1.234 sound started" gives 1.234 and "sound started"; a line whose first word is no
        // number stays whole with the stamp -1, which keeps both lists level.
        bool stamped = false;
        const double at = line.left(space).toDouble(&stamped);
        m_lines << (stamped ? line.mid(space + 1) : line);
        m_stamps << (stamped ? at : -1);
    }
}

QString ProbeJob::output() const
{
    QString text = m_lines.join(QLatin1Char('\n'));
    if (!m_log.isEmpty())
        text += QStringLiteral("\n-- its log:\n") + QString::fromUtf8(m_log).trimmed();
    return text;
}

qsizetype ProbeJob::indexOf(const QRegularExpression &pattern, qsizetype from) const
{
    for (qsizetype i = from; i < m_lines.size(); ++i)
        if (pattern.match(m_lines[i]).hasMatch())
            return i;
    return -1;
}

std::optional<double> ProbeJob::firstAt(const QRegularExpression &pattern, qsizetype from) const
{
    const qsizetype i = indexOf(pattern, from);
    if (i < 0)
        return std::nullopt;
    // This is -1 for a match that had no stamp, as distinct from nullopt for no match.
    return m_stamps[i];
}
