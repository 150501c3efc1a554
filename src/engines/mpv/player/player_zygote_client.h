#pragma once
// The radio's side of the player zygote: starts sonfel-player in its zygote role once, asks it
// for each player, and tells each PlayerProcess when it has been forked and when it has ended.
// A zygote that ends takes its players with it; the next player asked for starts a new one.

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <map>

class PlayerProcess;
class QProcess;

class PlayerZygote : public QObject {
    Q_OBJECT
public:
    static PlayerZygote &instance(const QString &program);

    // Asks for a player on channel (the player's end, which the zygote takes); false when the
    // zygote could not be asked.
    bool request(PlayerProcess *process, const QStringList &arguments, int channel, int pictureFd);
    void forget(PlayerProcess *process);
    int socket() const { return m_socket; }
    void readReports();

private:
    explicit PlayerZygote(const QString &program);
    ~PlayerZygote() override;
    void zygoteEnded();

    QProcess *m_zygote = nullptr;
    int m_socket = -1;
    QSocketNotifier *m_reports = nullptr;
    std::deque<PlayerProcess *> m_starting; // answered in the order asked (null: forgotten)
    std::map<qint64, PlayerProcess *> m_running;
};
