/*
 * Answers a request with the whole content, or with the rest of it from the byte a Range header
 * names.
 */
#include "file_reply.h"

namespace EngineTest {

TestHttp::Handler servedFile(const QByteArray &bytes, const QByteArray &contentType)
{
    return [bytes, contentType](const TestHttp::Request &request) {
        const QByteArray range = request.header("Range");
        // "bytes=1000-" gives 1000; a missing header or "bytes=-500" gives 0 and so the whole
        // file.
        const qint64 from =
            range.startsWith("bytes=") ? range.mid(6).split('-').first().toLongLong() : 0;
        if (from <= 0 || from >= bytes.size())
            return TestHttp::Reply::ok(bytes, contentType).withHeader("Accept-Ranges", "bytes");
        // For 5000 bytes from 1000, the body is 4000 bytes, labelled bytes 1000-4999/5000.
        TestHttp::Reply part = TestHttp::Reply::ok(bytes.mid(from), contentType);
        part.status = 206;
        return part.withHeader("Accept-Ranges", "bytes")
            .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                             QByteArray::number(bytes.size() - 1) + '/' +
                                             QByteArray::number(bytes.size()));
    };
}

} // namespace EngineTest
