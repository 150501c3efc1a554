#pragma once
// One engine's player process, forked by the player zygote (sonfel-player zygote, started by the
// radio on the first player it asks for): the radio speaks to it over a socket of its own, learns
// its id once the zygote has forked it, and its end from the zygote, which reaps it. Nothing
// here waits, but waitForReadyRead, which only the tools and tests' players started now use.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>

class PlayerZygote;

class PlayerProcess : public QObject {
    Q_OBJECT
public:
    // arguments: the player's own, after its program. pictureFd is shared with it (negative:
    // none).
    PlayerProcess(const QString &program, const QStringList &arguments, int pictureFd,
                  QObject *parent = nullptr);
    ~PlayerProcess() override; // kills it

    qint64 processId() const { return m_pid; } // 0 until the zygote has forked it
    bool isRunning() const { return !m_ended; }
    void write(const QByteArray &bytes); // kept and written as the socket takes it
    QByteArray readAll();
    bool waitForReadyRead(int msecs);
    void kill();

signals:
    void readyRead();
    void finished(int exitCode);

private:
    friend class PlayerZygote;
    void started(qint64 pid);
    void ended(int exitCode);
    void flush();

    QPointer<PlayerZygote> m_zygote; // the one asked
    int m_channel = -1;
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QByteArray m_unwritten;
    qint64 m_pid = 0;
    bool m_killAsked = false;
    bool m_ended = false;
};
