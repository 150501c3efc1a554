#pragma once
// Hands out an ASF stream's data packets as a live server sends them: a burst of about the
// preroll first, then each packet when its send time comes, every pass through the clip
// shifted on so the clock never runs backwards.

#include "asf_stream.h"

#include <QElapsedTimer>

class AsfPacer {
public:
    explicit AsfPacer(const AsfStream &stream);

    // The next packet that is due now, or an empty array when none is.
    QByteArray nextDue();

private:
    const AsfStream &m_stream;
    std::size_t m_next = 0;
    quint32 m_pass = 0;
    QElapsedTimer m_clock;
};
