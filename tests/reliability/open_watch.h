#pragma once
// Notices any open of the files in one folder, by any thread of this process or any other,
// through inotify. Hostile addresses name files in that folder; none of them may ever be opened.

#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>

class OpenWatch : public QObject {
    Q_OBJECT
public:
    explicit OpenWatch(QObject *parent = nullptr);
    ~OpenWatch() override;

    bool isValid() const { return m_fd >= 0; }
    // A file in the watched folder with some content, made now.
    QString bait(const QString &name, const QByteArray &content = "secret\n");

    // The names opened or read since the last call.
    QStringList takeOpened();

private:
    void readEvents();

    QTemporaryDir m_dir;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QStringList m_opened;
};
