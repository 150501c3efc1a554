#pragma once
// A file served as a web server serves it: whole, or from a byte on when asked (Range), which
// is what lets mpv seek in a clip over HTTP.

#include "http_test_server.h"

namespace EngineTest {

TestHttp::Handler servedFile(const QByteArray &bytes, const QByteArray &contentType);

} // namespace EngineTest
