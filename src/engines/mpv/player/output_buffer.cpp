#include "output_buffer.h"

Arrival arrivalOf(const OpenedStream &stream)
{
    // RTSP and MMS send in real time (the simulator's MMS burst is not what every server does);
    // an http stream of unknown length may be paced from its first byte.
    const bool http =
        stream.scheme == QLatin1String("http") || stream.scheme == QLatin1String("https");
    if (http && (stream.hasLength || stream.openMs <= QuickOpenMs))
        return Arrival::AheadOfPlayback;
    return Arrival::RealTime;
}

int outputBufferMs(Arrival arrival)
{
    // 200 ms costs a real-time stream no time to sound: mpv's own 200 ms audio buffer fills first.
    return arrival == Arrival::AheadOfPlayback ? 500 : 200;
}
