#pragma once
// How much sound PulseAudio holds ahead for one load. The sound server asks for more each time
// a quarter of it has played, and each request wakes mpv's output and core threads: with 500 ms
// instead of 200 ms a radio playing one station spends about a third less CPU. Sound starts
// only once the buffer is full, though, so where the stream arrives in real time a large buffer
// delays the start by its size (measured: mmsh 210 -> 496 ms, paced http 343 -> 644 ms); where
// the data arrives ahead of playback it fills at once.

#include <QString>

// What is known of a load once mpv has opened it, before its sound output is made. Nothing of
// the server's headers is known yet (mpv reads ICY headers after the open); how long the open
// took tells whether FFmpeg's probe found its data waiting (a station's burst at connection:
// 25 ms on loopback) or had to wait for it to arrive in real time (a paced MP3: 150 ms).
struct OpenedStream {
    QString scheme;
    bool hasLength = false; // a file of known size, which downloads faster than it plays
    int openMs = 0;         // from the start of the load to the end of its open
};

// An open this quick found its data waiting. A distant server's round trips count as waiting
// too: such a stream keeps the small buffer, which costs CPU, never time to sound.
constexpr int QuickOpenMs = 50;

enum class Arrival { AheadOfPlayback, RealTime };

Arrival arrivalOf(const OpenedStream &stream);

// PulseAudio's buffer for such a stream, in milliseconds.
int outputBufferMs(Arrival arrival);
