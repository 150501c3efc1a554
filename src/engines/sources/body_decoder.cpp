/*
 * Decodes a reply body chunk by chunk through zlib's inflate, or copies it when there is no
 * compression. The constructor turns the header's value into a coding; each decode() appends to
 * the caller's array, and the zlib stream carries its state from one call to the next. start()
 * sets that stream up once two bytes are there, and complete() is asked after the last chunk.
 */
#include "body_decoder.h"

#include <zlib.h>

#include <cstring>

struct BodyDecoder::Stream {
    z_stream z;
    ~Stream() { inflateEnd(&z); }
};

BodyDecoder::BodyDecoder(const QByteArray &contentEncoding)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        m_coding = Coding::Identity;
    else if (coding == "gzip" || coding == "x-gzip")
        m_coding = Coding::Gzip;
    else if (coding == "deflate")
        m_coding = Coding::Deflate;
    else
        m_coding = Coding::Unknown;
}

BodyDecoder::~BodyDecoder() = default;

// "deflate" should be a zlib stream, yet some servers send the bare deflate data: the first
// two bytes tell them apart. gzip is read with zlib's own header detection.
bool BodyDecoder::start(QByteArrayView bytes)
{
    int windowBits = 15 + 32;
    if (m_coding == Coding::Deflate) {
        const auto first = uchar(bytes[0]), second = uchar(bytes[1]);
        // A zlib header has 8 in the low four bits, and its two bytes as a big-endian number
        // divide by 31: 0x78 0x9C is 30876, 31 times 996.
        const bool zlibHeader = (first & 0x0f) == 8 && (first * 256 + second) % 31 == 0;
        windowBits = zlibHeader ? 15 : -15;
    }
    m_stream = std::make_unique<Stream>();
    // Zeroing selects zlib's default allocators, and lets the destructor's inflateEnd() return
    // without freeing anything when inflateInit2() fails.
    std::memset(&m_stream->z, 0, sizeof m_stream->z);
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK) {
        m_stream.reset();
        return false;
    }
    return true;
}

bool BodyDecoder::decode(QByteArrayView bytes, QByteArray *out, qsizetype room)
{
    switch (m_coding) {
    case Coding::Unknown:
        return false;
    case Coding::Identity:
        out->append(bytes.first(qMin(bytes.size(), qMax(room, qsizetype(0)))));
        return true;
    case Coding::Gzip:
    case Coding::Deflate:
        break;
    }
    if (m_ended || bytes.isEmpty())
        return true; // what follows the compressed stream's end is ignored
    // Outlives the block below because bytes is made to view it and inflate() reads through that
    // view.
    QByteArray joined;
    if (!m_stream) {
        if (m_start.size() + bytes.size() < 2) {
            m_start += bytes;
            return true;
        }
        joined = m_start + bytes.toByteArray();
        bytes = joined;
        m_start.clear();
        if (!start(bytes))
            return false;
    }
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    char buffer[16 * 1024];
    while (room > 0) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        // Caps each pass at the room left: with room 20000 the first pass gives up to 16384 bytes,
        // the second up to 3616.
        z.avail_out = uInt(qMin<qsizetype>(sizeof buffer, room));
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return false;
        const qsizetype made = qsizetype(reinterpret_cast<char *>(z.next_out) - buffer);
        out->append(buffer, made);
        room -= made;
        if (result == Z_STREAM_END) {
            m_ended = true;
            break;
        }
        // No progress possible, or all input taken and all its output given.
        if (result == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out > 0))
            break;
    }
    return true;
}

bool BodyDecoder::complete() const
{
    if (m_coding == Coding::Unknown)
        return false;
    // A body with no bytes counts as complete; one lone byte held in m_start does not.
    const bool empty = !m_stream && m_start.isEmpty();
    return m_coding == Coding::Identity || m_ended || empty;
}
