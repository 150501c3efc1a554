/*
 * Checks a log message piece by piece against one fixed form and returns what follows it, trimmed;
 * a mismatch at any step gives an empty array.
 */
#include "rtsp_redirect_notice.h"

#include <cctype>

QByteArray rtspRedirectTarget(QByteArrayView module, QByteArrayView text)
{
    if (module != "ffmpeg" && !module.startsWith("ffmpeg/"))
        return {};
    constexpr QByteArrayView status = "rtsp: Status 3";
    constexpr QByteArrayView redirecting = ": Redirecting to ";
    // The prefix has 14 characters, so 16 must be there before sliced() takes two.
    if (!text.startsWith(status) || text.size() < status.size() + 2)
        return {};
    const QByteArrayView code = text.sliced(status.size(), 2);
    if (!std::isdigit(uchar(code[0])) || !std::isdigit(uchar(code[1])))
        return {};
    const QByteArrayView rest = text.sliced(status.size() + 2);
    if (!rest.startsWith(redirecting))
        return {};
    return rest.sliced(redirecting.size()).trimmed().toByteArray();
}
