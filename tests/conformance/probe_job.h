#pragma once
// One run of sonfel-probe, the radio's own engine driven as a deployer drives it: its lines as
// they come, each with the probe's own time stamp, and its exit status. The session's debug log
// (the facts each load's end was decided from) is kept apart, to be shown with a failure.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

class ProbeJob {
public:
    ProbeJob(QString program, QStringList arguments);
    ~ProbeJob();

    void start();
    // Runs it once more from the start, what it printed before forgotten (once it has finished).
    void restart();
    bool hasStarted() const { return m_started; }
    bool isFinished() const { return m_started && m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    void terminate();
    // Reads what the probe has printed so far (call while waiting).
    void poll();
    // The lines so far, without their time stamps, and the stamp of the first line from index
    // from on that matches (nullopt: none yet).
    const QStringList &lines() const { return m_lines; }
    std::optional<double> firstAt(const QRegularExpression &pattern, qsizetype from = 0) const;
    qsizetype indexOf(const QRegularExpression &pattern, qsizetype from = 0) const;
    QString output() const;

private:
    QProcess m_process;
    QString m_program;
    QStringList m_arguments;
    QByteArray m_partial;
    QByteArray m_log;
    QStringList m_lines;
    QList<double> m_stamps;
    bool m_started = false;
};
