/*
 * Keeps one inotify watch on a private temporary folder and collects the distinct names reported
 * for it. Events arrive through the socket notifier while an event loop runs, and takeOpened()
 * also reads the queue itself, so it misses nothing still waiting there. If any setup step fails,
 * the descriptor stays -1.
 */
#include "open_watch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

OpenWatch::OpenWatch(QObject *parent) : QObject(parent)
{
    if (!m_dir.isValid())
        return;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    if (inotify_add_watch(m_fd, QFile::encodeName(m_dir.path()).constData(), IN_OPEN | IN_ACCESS) <
        0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &OpenWatch::readEvents);
}

OpenWatch::~OpenWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString OpenWatch::bait(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    file.close();
    readEvents(); // our own write is no open by the engines
    // This also drops names recorded earlier and not yet taken, so make bait before the opens that
    // matter.
    m_opened.clear();
    return path;
}

QStringList OpenWatch::takeOpened()
{
    readEvents();
    return std::exchange(m_opened, {});
}

void OpenWatch::readEvents()
{
    if (m_fd < 0)
        return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue gives -1 and ends the loop instead of
        // hanging.
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            return;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString name = event->len ? QFile::decodeName(event->name) : m_dir.path();
            if (!m_opened.contains(name))
                m_opened.append(name);
            // Records vary in length: a 16-byte header with a name field padded to 16 bytes moves
            // on by 32.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}
