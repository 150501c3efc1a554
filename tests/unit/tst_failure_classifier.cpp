// The failure classifier against what mpv 0.35 and FFmpeg 5.1 really logged about failed loads
// from local servers (each line verbatim, "module: text" as mpv hands it over), the addresses
// in them full of numbers and words that must not be read: ports 80, 554 and 6868,
// "?timeout=", a segment path "/404", a sound server's "Connection refused".

#include "failure_classifier.h"

#include <mpv/client.h>

#include <QTest>

#include <set>

// Runs recorded mpv error codes and log lines through classifyFailure() and compares the cause it
// names. Other tests check single lines with isRtspRedirect() and make sure that causes have
// distinct texts. No network or player is used: the mpv header supplies just the error codes. The
// rows share no state, but many come in near-identical pairs that show which line decides.
// Registering FailureCause as a metatype lets it travel through a test data column and QFETCH.
Q_DECLARE_METATYPE(FailureCause)

class TestFailureClassifier : public QObject {
    Q_OBJECT
private slots:
    void namesTheCause_data();
    void namesTheCause();
    void tellsRtspRedirects_data();
    void tellsRtspRedirects();
    void everyCauseHasItsOwnText();
};

// The error code rarely settles the cause: MPV_ERROR_LOADING_FAILED stands beside refusals,
// timeouts and HTTP errors alike, and MPV_ERROR_UNKNOWN_FORMAT does the same for RTSP. The codes
// are cast to int because QTest checks the type of each value against its column.
void TestFailureClassifier::namesTheCause_data()
{
    QTest::addColumn<int>("mpvError");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<FailureCause>("expected");
    // The tcp line in the middle carries the cause. The lines around it just name the address, and
    // the last would read the same for a timeout.
    QTest::newRow("refused: http at port 80")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1/live.mp3",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:80 failed: Connection refused",
                       "stream: Failed to open http://127.0.0.1/live.mp3."}
        << FailureCause::ConnectionRefused;
    // The same log with a port written in the address: its digits must make no difference.
    QTest::newRow("refused: http at port 6868")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:6868/live.mp3",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:6868 failed: Connection refused",
                       "stream: Failed to open http://127.0.0.1:6868/live.mp3."}
        << FailureCause::ConnectionRefused;
    // Read as a status, 554 would fall among the 5xx codes and give ServerError. The refusal also
    // has to outrank the mpv code, which by itself would suggest an unknown format. Neighbouring
    // string literals join, so the tcp text is one log line, not two.
    QTest::newRow("refused: rtsp at port 554, not a server error")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:554/live.rm",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:554?timeout=8000000 failed: "
                       "Connection refused",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::ConnectionRefused;
    // The opened address has no port here, so 554 turns up in the tcp line alone, right beside the
    // reason.
    QTest::newRow("refused: rtsp step of an mms rollover (port 554)")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1/live.rm",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:554?timeout=8000000 failed: "
                       "Connection refused",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::ConnectionRefused;
    // A plain search for "timeout" would find the query in the tcp address and answer TimedOut.
    // The reason that counts stands after "failed:".
    QTest::newRow("refused: rtsp at port 6868, ?timeout= is no timeout")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:6868/live.rm",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:6868?timeout=8000000 failed: "
                       "Connection refused",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::ConnectionRefused;
    // The tcp line is worded alike whatever protocol runs on top, so mmsh needs no rule of its
    // own.
    QTest::newRow("refused: mmsh at port 6868")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening mmsh://127.0.0.1:6868/live",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:6868 failed: Connection refused",
                       "stream: Failed to open mmsh://127.0.0.1:6868/live."}
        << FailureCause::ConnectionRefused;
    QTest::newRow("refused: mmst at port 6868")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening mmst://127.0.0.1:6868/live",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:6868 failed: Connection refused",
                       "stream: Failed to open mmst://127.0.0.1:6868/live."}
        << FailureCause::ConnectionRefused;
    // The default mmst port adds another four-digit number to the tcp line that must not be taken
    // for a status.
    QTest::newRow("refused: mmst at port 1755")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening mmst://127.0.0.1/live",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:1755 failed: Connection refused",
                       "stream: Failed to open mmst://127.0.0.1/live."}
        << FailureCause::ConnectionRefused;
    // The connection is refused before any TLS exchange begins, so an https address must not lead
    // to TlsFailed.
    QTest::newRow("refused: https")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening https://127.0.0.1:8444/live.mp3",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:8444 failed: Connection refused",
                       "stream: Failed to open https://127.0.0.1:8444/live.mp3."}
        << FailureCause::ConnectionRefused;
    // The TCP connection itself got no answer, and the tcp line says so. Compare the listener
    // below that accepts and then stays silent.
    QTest::newRow("timeout: http handshake unanswered")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:9001/live.mp3",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:9001 failed: Connection timed "
                       "out",
                       "stream: Failed to open http://127.0.0.1:9001/live.mp3."}
        << FailureCause::TimedOut;
    // Both the "?timeout=" query and a real timeout stand in one line. Together with the refused
    // row for port 6868 this pins that the reason is read, not the query.
    QTest::newRow("timeout: rtsp handshake unanswered")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:9001/live.rm",
                       "ffmpeg: tcp: Connection to tcp://127.0.0.1:9001?timeout=8000000 failed: "
                       "Connection timed out",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::TimedOut;
    // The connection was made, so there is no tcp line and nothing in the log speaks of waiting.
    // The classifier has to admit that it does not know instead of guessing TimedOut.
    QTest::newRow("timeout: http listener that never answers says nothing")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:9000/live.mp3",
                       "stream: Failed to open http://127.0.0.1:9000/live.mp3."}
        << FailureCause::Unexplained;
    // The code and the last line are those of the random bytes row further down, which expects
    // UnknownFormat. What differs is the rtsp address and the lavf line, so the code and the
    // cplayer line are not enough to blame the format.
    QTest::newRow("timeout: rtsp listener that never answers says nothing")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:9000/live.rm",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::Unexplained;
    // Here the reason is "No route to host"; the network rows below word it differently and must
    // give the same cause.
    QTest::newRow("no route: http")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://10.2.0.1/live.mp3",
                       "ffmpeg: tcp: Connection to tcp://10.2.0.1:80 failed: No route to host",
                       "stream: Failed to open http://10.2.0.1/live.mp3."}
        << FailureCause::NoRoute;
    // Port 554 and the timeout query come together again, now before a third kind of reason.
    QTest::newRow("no route: rtsp at port 554")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://10.2.0.1:554/live.rm",
                       "ffmpeg: tcp: Connection to tcp://10.2.0.1:554?timeout=8000000 failed: No "
                       "route to host",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::NoRoute;
    // "Network is unreachable" is the second wording for NoRoute. Matching just "No route to host"
    // would leave it unexplained.
    QTest::newRow("no route: http, network unreachable")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://10.9.0.1/live.mp3",
                       "ffmpeg: tcp: Connection to tcp://10.9.0.1:80 failed: Network is "
                       "unreachable",
                       "stream: Failed to open http://10.9.0.1/live.mp3."}
        << FailureCause::NoRoute;
    // The second wording with the RTSP error code: the tcp line must outrank
    // MPV_ERROR_UNKNOWN_FORMAT here too.
    QTest::newRow("no route: rtsp, network unreachable")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://10.9.0.1:554/live.rm",
                       "ffmpeg: tcp: Connection to tcp://10.9.0.1:554?timeout=8000000 failed: "
                       "Network is unreachable",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::NoRoute;
    QTest::newRow("no route: mmsh, network unreachable")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening mmsh://10.9.0.1:6868/live",
                       "ffmpeg: tcp: Connection to tcp://10.9.0.1:6868 failed: Network is "
                       "unreachable",
                       "stream: Failed to open mmsh://10.9.0.1:6868/live."}
        << FailureCause::NoRoute;
    // Without an address there is no connection attempt, so the line has another shape: "Failed to
    // resolve hostname" in place of "Connection to ... failed". A rule that looks for the
    // connection wording alone would miss it.
    QTest::newRow("name not found: http")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://nosuchhost.example/live.mp3",
                       "ffmpeg: tcp: Failed to resolve hostname nosuchhost.example: Name or "
                       "service not known",
                       "stream: Failed to open http://nosuchhost.example/live.mp3."}
        << FailureCause::HostNotFound;
    // Looking up the name comes before TLS, so https again makes no difference to the cause.
    QTest::newRow("name not found: https")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening https://nosuchhost.example/live.mp3",
                       "ffmpeg: tcp: Failed to resolve hostname nosuchhost.example: Name or "
                       "service not known",
                       "stream: Failed to open https://nosuchhost.example/live.mp3."}
        << FailureCause::HostNotFound;
    // The lavf and cplayer lines follow as they do after an RTSP refusal, and the resolve line
    // must win over both.
    QTest::newRow("name not found: rtsp")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://nosuchhost.example:554/live.rm",
                       "ffmpeg: tcp: Failed to resolve hostname nosuchhost.example: Name or "
                       "service not known",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::HostNotFound;
    QTest::newRow("name not found: mmsh")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening mmsh://nosuchhost.example:6868/live",
                       "ffmpeg: tcp: Failed to resolve hostname nosuchhost.example: Name or "
                       "service not known",
                       "stream: Failed to open mmsh://nosuchhost.example:6868/live."}
        << FailureCause::HostNotFound;
    // The address has no port, unlike the mmsh one above; the resolve line names the host alone in
    // either case.
    QTest::newRow("name not found: mmst")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening mmst://nosuchhost.example/live",
                       "ffmpeg: tcp: Failed to resolve hostname nosuchhost.example: Name or "
                       "service not known",
                       "stream: Failed to open mmst://nosuchhost.example/live."}
        << FailureCause::HostNotFound;
    // The text has neither "failed" nor "error" in it. What it shares with the certificate row
    // below is the "ffmpeg: tls:" start.
    QTest::newRow("tls: https to a plain http server")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening https://127.0.0.1:8081/live.mp3",
                       "ffmpeg: tls: An unexpected TLS packet was received.",
                       "stream: Failed to open https://127.0.0.1:8081/live.mp3."}
        << FailureCause::TlsFailed;
    // "failed verification" is a different wording under the same module, and it gives the same
    // cause.
    QTest::newRow("tls: untrusted certificate")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening https://127.0.0.1:8443/live.mp3",
                       "ffmpeg: tls: Peer certificate failed verification",
                       "stream: Failed to open https://127.0.0.1:8443/live.mp3."}
        << FailureCause::TlsFailed;
    // Two tls lines are logged and the second names a timeout. TimedOut has to win, so the
    // classifier cannot settle on TlsFailed at the first tls line it meets.
    QTest::newRow("tls: https to a server that never answers timed out")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening https://127.0.0.1:8080/live.mp3",
                       "ffmpeg: tls: Error in the pull function.",
                       "ffmpeg: tls: IO error: Connection timed out",
                       "stream: Failed to open https://127.0.0.1:8080/live.mp3."}
        << FailureCause::TimedOut;
    // 401 stands in the address and nowhere else. Reading it there would give AccessDenied, which
    // the log does not bear out.
    QTest::newRow("http 401: FFmpeg says nothing")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/401",
                       "stream: Failed to open http://127.0.0.1:8080/401."}
        << FailureCause::Unexplained;
    // 403 stands both in the address and in the http line. The row above shows that the address
    // does not count, so the status must come from "HTTP error 403".
    QTest::newRow("http 403") << int(MPV_ERROR_LOADING_FAILED)
                              << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/403",
                                             "ffmpeg: http: HTTP error 403 Forbidden",
                                             "stream: Failed to open http://127.0.0.1:8080/403."}
                              << FailureCause::AccessDenied;
    QTest::newRow("http 404") << int(MPV_ERROR_LOADING_FAILED)
                              << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/404",
                                             "ffmpeg: http: HTTP error 404 Not Found",
                                             "stream: Failed to open http://127.0.0.1:8080/404."}
                              << FailureCause::NotFound;
    // 410 joins 404 under NotFound: to a listener both mean that the programme is not there.
    QTest::newRow("http 410") << int(MPV_ERROR_LOADING_FAILED)
                              << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/410",
                                             "ffmpeg: http: HTTP error 410 Gone",
                                             "stream: Failed to open http://127.0.0.1:8080/410."}
                              << FailureCause::NotFound;
    // With 503 below, this shows that different 5xx codes share one cause. They are real statuses,
    // unlike port 554 in the refused rows.
    QTest::newRow("http 500") << int(MPV_ERROR_LOADING_FAILED)
                              << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/500",
                                             "ffmpeg: http: HTTP error 500 Internal Server Error",
                                             "stream: Failed to open http://127.0.0.1:8080/500."}
                              << FailureCause::ServerError;
    QTest::newRow("http 503") << int(MPV_ERROR_LOADING_FAILED)
                              << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/503",
                                             "ffmpeg: http: HTTP error 503 Service Unavailable",
                                             "stream: Failed to open http://127.0.0.1:8080/503."}
                              << FailureCause::ServerError;
    // mmsh runs over HTTP, so its status is logged by the http module and the same rule applies.
    QTest::newRow("mmsh 404") << int(MPV_ERROR_LOADING_FAILED)
                              << QStringList{"ffmpeg: Opening mmsh://127.0.0.1:8080/404",
                                             "ffmpeg: http: HTTP error 404 Not Found",
                                             "stream: Failed to open mmsh://127.0.0.1:8080/404."}
                              << FailureCause::NotFound;
    // The log shows no redirect, so the loop cannot be named. The RTSP loop further down can be,
    // because there the redirects are logged.
    QTest::newRow("http redirect loop: FFmpeg says nothing")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/loop",
                       "stream: Failed to open http://127.0.0.1:8080/loop."}
        << FailureCause::Unexplained;
    // RTSP reports its status as "method DESCRIBE failed: 403 Forbidden", with no "HTTP error"
    // before the number, so the classifier needs a second pattern. The status must also outrank
    // the unknown format code.
    QTest::newRow("rtsp 403")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:8554/403",
                       "ffmpeg/demuxer: rtsp: method DESCRIBE failed: 403 Forbidden",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::AccessDenied;
    // The same number has the same meaning in both protocols: 404 gives NotFound here as it does
    // for http.
    QTest::newRow("rtsp 404")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:8554/404",
                       "ffmpeg/demuxer: rtsp: method DESCRIBE failed: 404 Not Found",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::NotFound;
    // The address holds port 8554 and the path 503. The status is to be taken from the DESCRIBE
    // line, where it follows "failed:".
    QTest::newRow("rtsp 503")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:8554/503",
                       "ffmpeg/demuxer: rtsp: method DESCRIBE failed: 503 Service Unavailable",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::ServerError;
    // The log has no redirect notice, just the final answer. The 404 therefore decides, and the
    // word "moved" in the address means nothing.
    QTest::newRow("rtsp redirect to a missing stream")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:8554/moved",
                       "ffmpeg/demuxer: rtsp: method DESCRIBE failed: 404 Not Found",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::NotFound;
    // The code is 0, which is no error in mpv's terms, so the lines alone must give the cause. The
    // targets run loop2, loop, loop2: an address comes back after three redirects at most, well
    // below the six that count as too many. It is the repeat that decides, not the number.
    QTest::newRow("rtsp redirect loop") << 0
                                        << QStringList{"ffmpeg: Opening rtsp://127.0.0.1:8554/loop",
                                                       "ffmpeg/demuxer: rtsp: Status 302: "
                                                       "Redirecting to rtsp://127.0.0.1:8554/loop2",
                                                       "ffmpeg/demuxer: rtsp: Status 301: "
                                                       "Redirecting to rtsp://127.0.0.1:8554/loop",
                                                       "ffmpeg/demuxer: rtsp: Status 302: "
                                                       "Redirecting to rtsp://127.0.0.1:8554/loop2"}
                                        << FailureCause::RedirectLoop;
    // An RTSP server that sends each request on to the next address, for ever.
    const QStringList fiveHops{
        "ffmpeg: Opening rtsp://127.0.0.1:8554/hop/0",
        "ffmpeg/demuxer: rtsp: Status 302: Redirecting to rtsp://127.0.0.1:8554/hop/1",
        "ffmpeg/demuxer: rtsp: Status 302: Redirecting to rtsp://127.0.0.1:8554/hop/2",
        "ffmpeg/demuxer: rtsp: Status 302: Redirecting to rtsp://127.0.0.1:8554/hop/3",
        "ffmpeg/demuxer: rtsp: Status 302: Redirecting to rtsp://127.0.0.1:8554/hop/4",
        "ffmpeg/demuxer: rtsp: Status 302: Redirecting to rtsp://127.0.0.1:8554/hop/5"};
    // Hops 1 to 5 are all different addresses, so there is no loop, and five is still within the
    // limit. With code 0 and no other complaint, nothing remains to be named.
    QTest::newRow("rtsp five redirects are followed") << 0 << fiveHops << FailureCause::Unexplained;
    // Hop 6 is new as well, so the count alone tips the result: five redirects pass and the sixth
    // gives TooManyRedirects. Both sides of the limit are pinned by this pair.
    QTest::newRow("rtsp six redirects are too many")
        << 0
        << fiveHops + QStringList{"ffmpeg/demuxer: rtsp: Status 302: Redirecting to "
                                  "rtsp://127.0.0.1:8554/hop/6"}
        << FailureCause::TooManyRedirects;
    // The refusal line is the one that matters. The "stream: " lines have no text after the module
    // name, and the classifier has to pass over them without trouble.
    QTest::newRow("unsafe: file entry of a remote playlist")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/unsafe.pls", "stream: ",
                       "stream: Refusing to load potentially unsafe URL from a playlist.",
                       "stream: Use the --load-unsafe-playlists option to load it anyway.",
                       "stream: "}
        << FailureCause::UnsafeAddress;
    // Two signs point the same way: the protocol that is not on the whitelist and the refusal near
    // the end. The hls lines between them, with their "Failed to open segment", must not turn it
    // into another cause.
    QTest::newRow("unsafe: hls segment not on the protocol whitelist")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/unsafe-ts.m3u8",
                       "ffmpeg: file: Protocol 'file' not on whitelist "
                       "'http,https,tls,rtp,tcp,udp,crypto,httpproxy,data'!",
                       "ffmpeg/demuxer: hls: Failed to open segment 0 of playlist 0",
                       "ffmpeg/demuxer: hls: Error when loading first segment "
                       "'file:///tmp/fc_capture/x.ts'",
                       "lavf: avformat_open_input() failed",
                       "lavf: Leaking 1 nested connections (FFmpeg bug).",
                       "stream: ",
                       "stream: Refusing to load potentially unsafe URL from a playlist.",
                       "stream: Use the --load-unsafe-playlists option to load it anyway.",
                       "stream: "}
        << FailureCause::UnsafeAddress;
    // The number stands inside a URL in an hls line, not after "HTTP error". Taken for a status it
    // would give NotFound; compare the hls404 row below, where a real 404 is logged.
    QTest::newRow("unsafe: hls segment extension refused, 404 in its address")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/hls-ext.m3u8",
                       "ffmpeg/demuxer: hls: URL http://127.0.0.1:8080/404 is not in "
                       "allowed_segment_extensions",
                       "lavf: avformat_open_input() failed",
                       "lavf: Leaking 1 nested connections (FFmpeg bug).",
                       "stream: ",
                       "stream: Refusing to load potentially unsafe URL from a playlist.",
                       "stream: Use the --load-unsafe-playlists option to load it anyway.",
                       "stream: "}
        << FailureCause::UnsafeAddress;
    // Neither the refusal line nor the loading code is present, so "Unsafe file name" must be
    // enough, even against MPV_ERROR_UNKNOWN_FORMAT. The complaint comes twice, and the repeat
    // must not change the result.
    QTest::newRow("unsafe: ffconcat list naming a local file")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg/demuxer: concat: Unsafe file name "
                       "'/tmp/tst_hostile_servers-pxBwrI/secret.mp3'",
                       "lavf: avformat_open_input() failed",
                       "ffmpeg/demuxer: concat: Unsafe file name "
                       "'/tmp/tst_hostile_servers-pxBwrI/secret.mp3'",
                       "lavf: avformat_open_input() failed",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::UnsafeAddress;
    // The log ends with the same refusal as the rows above, but an HTTP 404 comes before it. The
    // status has to outrank the refusal: the missing segment is the cause, and the refusal follows
    // from it. If the refusal were tested first, the answer would be UnsafeAddress.
    QTest::newRow("hls segment 404, then the list refused as a plain playlist")
        << int(MPV_ERROR_LOADING_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/hls404.m3u8",
                       "ffmpeg: http: HTTP error 404 Not Found",
                       "ffmpeg/demuxer: hls: Failed to open segment 0 of playlist 0",
                       "ffmpeg/demuxer: hls: Error when loading first segment "
                       "'http://127.0.0.1:8080/missing.ts'",
                       "lavf: avformat_open_input() failed",
                       "lavf: Leaking 1 nested connections (FFmpeg bug).",
                       "stream: ",
                       "stream: Refusing to load potentially unsafe URL from a playlist.",
                       "stream: Use the --load-unsafe-playlists option to load it anyway.",
                       "stream: "}
        << FailureCause::NotFound;
    // The file was opened and nothing else complained, so the code can be taken at its word. There
    // is no lavf line here, unlike in the RTSP rows that carry the same code.
    QTest::newRow("unrecognised format: random bytes")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/random",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::UnknownFormat;
    // An empty body leaves the same lines as random bytes, so the two cannot be told apart and
    // share a cause.
    QTest::newRow("unrecognised format: empty body")
        << int(MPV_ERROR_UNKNOWN_FORMAT)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/empty",
                       "cplayer: Failed to recognize file format."}
        << FailureCause::UnknownFormat;
    // The mkv line is a mere remark about the stream, and its "unknown size" must not be read as
    // an unknown format.
    QTest::newRow("nothing to play: picture only for the audio engine")
        << int(MPV_ERROR_NOTHING_TO_PLAY)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/video.mkv",
                       "mkv: Stream is not seekable or unknown size, not reading mkv metadata at "
                       "end of file.",
                       "cplayer: No video or audio streams selected."}
        << FailureCause::NothingToPlay;
    // "Connection refused" comes from ao/pulse, so it concerns the local sound server and not the
    // station. Matching the words without looking at the module would give ConnectionRefused.
    QTest::newRow("audio output: refused by the sound server")
        << int(MPV_ERROR_AO_INIT_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/tone.mp3",
                       "ao/pulse: Init failed: Connection refused",
                       "ao: Failed to initialize audio driver 'pulse'",
                       "cplayer: Could not open/initialize audio device -> no sound."}
        << FailureCause::AudioOutputFailed;
    // "No such file or directory" is about the sound device. It must not become NotFound, which is
    // kept for what a server does not have.
    QTest::newRow("audio output: no such device")
        << int(MPV_ERROR_AO_INIT_FAILED)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/tone.mp3",
                       "ao/alsa: Playback open error: No such file or directory",
                       "ao: Failed to initialize audio driver 'alsa'",
                       "cplayer: Could not open/initialize audio device -> no sound."}
        << FailureCause::AudioOutputFailed;
    // The code and the last line equal those of the picture-only row above, which expects
    // NothingToPlay. The video output lines make the difference and must be considered first.
    // Their "No such device" and "No such file" remarks are details of the same failure, not
    // causes of their own.
    QTest::newRow("video output: none usable")
        << int(MPV_ERROR_NOTHING_TO_PLAY)
        << QStringList{"ffmpeg: Opening http://127.0.0.1:8080/video.mkv",
                       "mkv: Stream is not seekable or unknown size, not reading mkv metadata at "
                       "end of file.",
                       "vo/gpu: Can't open TTY for VT control: No such device or address",
                       "vo/gpu/opengl: Failed to set up VT switcher. Terminal switching will be "
                       "unavailable.",
                       "vo/gpu/opengl: Listing DRM devices with drmGetDevices failed! (No such "
                       "file or directory)",
                       "vo/gpu/opengl: Failed to find a usable DRM primary node!",
                       "vo/gpu/opengl: Failed to create KMS.",
                       "vo/gpu: Failed initializing any suitable GPU context!",
                       "cplayer: Error opening/initializing the selected video_out (--vo) device.",
                       "cplayer: No video or audio streams selected."}
        << FailureCause::VideoOutputFailed;
    // An empty log must be accepted: the classifier may not count on a first or last line. The
    // loading code is too general to name a cause by itself.
    QTest::newRow("nothing logged, loading failed")
        << int(MPV_ERROR_LOADING_FAILED) << QStringList{} << FailureCause::Unexplained;
}

void TestFailureClassifier::namesTheCause()
{
    QFETCH(int, mpvError);
    QFETCH(QStringList, log);
    QFETCH(FailureCause, expected);
    // The whole log goes in at once, in the order it was logged, because a redirect loop or a
    // count of redirects cannot be seen in a single line.
    const FailureCause cause = classifyFailure(mpvError, log);
    // The message gives both causes by their display texts, so a failing row tells what was named
    // and what was expected without looking up enum numbers.
    QVERIFY2(
        cause == expected,
        qPrintable(QStringLiteral("%1, expected %2").arg(causeText(cause), causeText(expected))));
}

// The rows vary the module and the wording separately, to show that a line needs both to count as
// a redirect.
void TestFailureClassifier::tellsRtspRedirects_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("redirect");
    QTest::newRow("redirect notice")
        << "ffmpeg/demuxer: rtsp: Status 302: Redirecting to rtsp://127.0.0.1:8554/loop2" << true;
    // 301 counts as much as 302. The 404 at the end of the target address must not make the line
    // look like a refusal.
    QTest::newRow("moved permanently")
        << "ffmpeg/demuxer: rtsp: Status 301: Redirecting to rtsp://127.0.0.1:8554/404" << true;
    // An address that merely belongs to a redirect loop is no sign that a redirect took place.
    QTest::newRow("the open") << "ffmpeg: Opening rtsp://127.0.0.1:8554/loop" << false;
    // The line starts with the same "ffmpeg/demuxer: rtsp:" as a notice, so the module alone does
    // not prove a redirect.
    QTest::newRow("a refusal") << "ffmpeg/demuxer: rtsp: method DESCRIBE failed: 404 Not Found"
                               << false;
    // The opposite case: the wording matches, but it is part of an address in a line from the
    // stream module. A search anywhere in the line would be misled by it.
    QTest::newRow("an address that says it")
        << "stream: Failed to open "
           "http://127.0.0.1:8080/Status 302: Redirecting to x."
        << false;
}

void TestFailureClassifier::tellsRtspRedirects()
{
    QFETCH(QString, line);
    QFETCH(bool, redirect);
    QCOMPARE(isRtspRedirect(line), redirect);
}

// Walks the causes by number from 0 to Unexplained. That relies on the enumerators being
// consecutive and on Unexplained being the last; a cause placed after it would not be tested.
void TestFailureClassifier::everyCauseHasItsOwnText()
{
    std::set<QString> texts;
    for (int i = 0; i <= int(FailureCause::Unexplained); ++i) {
        const QString text = causeText(FailureCause(i));
        // With no text to show, the message gives the number of the cause.
        QVERIFY2(!text.isEmpty(), qPrintable(QString::number(i)));
        // insert() returns false in second when the text is already in the set, so two causes that
        // share a text fail here, and the message shows which text it is.
        QVERIFY2(texts.insert(text).second, qPrintable(text));
    }
}

// Classifying works on strings alone, so the tests can run without a display.
QTEST_GUILESS_MAIN(TestFailureClassifier)
#include "tst_failure_classifier.moc"
