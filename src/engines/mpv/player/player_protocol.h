#pragma once
// What the engine and its player process say to each other over the player's channel: one
// message per frame, a 32-bit length and then the kind and its fields in QDataStream's form.
// Every frame is bounded: a player whose frame claims more is not trusted further.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <optional>

enum class PlayerRequest : quint8 {
    Load = 1,      // id, url, start seconds
    Stop,          //
    Paused,        // bool
    Volume,        // int
    Muted,         // bool
    StreamName,    // QString
    Seek,          // double
    VideoEnabled,  // bool
    PictureSeen,   // bool
    PictureStart,  // the view wants frames: make the renderer
    PictureTarget, // shown, width, height, pixel ratio
    FrameReleased, // buffer index: the engine has copied it out
    ReadProperty,  // token, name (tests and diagnostics)
};

enum class PlayerMessage : quint8 {
    Ready = 1,      // the handle exists
    Unavailable,    // reason: no handle can be made
    Opened,         // load
    SoundStarted,   // load
    Ended,          // load, reason, failedWithError, cause, afterNetworkTimeout
    AudioTime,      // load, seconds
    Duration,       // load, seconds
    Seekable,       // load, bool
    Size,           // load, bytes
    Buffering,      // load, waiting, percent
    Title,          // load, text
    ErrorLogged,    // load, line
    Expanded,       // load
    PictureCurrent, // load (0: none), current, generation
    Idle,           // bool
    PictureReady,   // the render context exists
    Frame,          // generation, buffer, width, height, bytes per line, pixel ratio
    Property,       // token, value
    MixerVolume,    // percent: the sound server's volume of the stream, changed there
    LengthAtOpen,   // load, seconds, seekable
};

// Longest frame either side sends; titles and log lines are cut well before it.
constexpr quint32 MaxPlayerFrame = 64 * 1024;
// Longest text field: a title or log line the player cut already, with room for escapes.
constexpr qsizetype MaxPlayerText = 4096;

// The picture buffers: two, each of at most this many bytes (a 2048×1536 frame in ARGB32).
constexpr qsizetype PictureBufferBytes = qsizetype(2048) * 1536 * 4;

// Builds one frame: kind first, then the fields in order.
class PlayerFrame {
public:
    template <typename Kind>
    explicit PlayerFrame(Kind kind) : m_stream(&m_bytes, QIODevice::WriteOnly)
    {
        m_stream.setVersion(QDataStream::Qt_6_4);
        m_stream << quint32(0) << quint8(kind);
    }
    template <typename T> PlayerFrame &operator<<(const T &value)
    {
        m_stream << value;
        return *this;
    }
    // The frame with its length in front.
    QByteArray bytes();

private:
    QByteArray m_bytes;
    QDataStream m_stream;
};

// Takes bytes as they come and hands out whole frames.
class PlayerFrameReader {
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next whole frame's body (kind and fields), if one has come.
    std::optional<QByteArray> next();
    // A frame claimed more than MaxPlayerFrame: the other side is not to be trusted further.
    bool broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// Reads a frame's body: the kind, then fields; a field missing or malformed leaves status() bad.
class PlayerFrameFields {
public:
    explicit PlayerFrameFields(const QByteArray &body);
    quint8 kind() const { return m_kind; }
    template <typename T> T take()
    {
        T value{};
        m_stream >> value;
        return value;
    }
    QString takeText(); // cut to MaxPlayerText
    bool ok() const { return m_stream.status() == QDataStream::Ok; }

private:
    QByteArray m_body;
    QDataStream m_stream;
    quint8 m_kind = 0;
};
