/*
 * Judges by the first entry of the output list: empty or "pulse" means yes, an unreadable option
 * no.
 */
#include "sound_server_output.h"

#include "mpv_library.h"

#include <QByteArray>

bool playsToSoundServer(mpv_handle *handle)
{
    char *output = libmpv().get_property_string(handle, "options/ao");
    const QByteArray first = QByteArray(output ? output : "").split(',').value(0);
    const bool server = output && (first.isEmpty() || first == "pulse");
    libmpv().free(output);
    return server;
}
