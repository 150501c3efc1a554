#pragma once
// Watches a WAV file the engine is writing for its next sample of sound (any sample not digital
// zero), reading only what was added since the last look.

#include <QFile>
#include <QString>

class WavFirstSound {
public:
    explicit WavFirstSound(QString path) : m_file(std::move(path)) {}

    // Whether a sample of sound is in the file beyond where the watch began (its start, or the
    // last lookFromEnd). The writer's buffers must have been flushed first.
    bool found();
    // The next sound looked for begins after what the file holds now.
    void lookFromEnd();

private:
    bool readHeader();

    QFile m_file;
    qint64 m_dataOffset = -1; // where the samples begin, once the header was read
    qint64 m_scanned = 0;     // bytes of the file looked at
};
