// sonfel-player: one engine's libmpv player in a process of its own, driven by the engine over
// its standard input and output (see MpvPlayer). What FFmpeg logs here is this player's alone,
// a parser that runs away takes only this process's memory, and a crash ends only this engine.

#include "allocator_arenas.h"
#include "local_player.h"
#include "mpv_library.h"
#include "player_host.h"
#include "player_launch.h"
#include "player_protocol.h"
#include "player_zygote.h"
#include "zygote_protocol.h"

#include <QCoreApplication>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int WavFlushMs = 5;

// Tells the engine why no player can be made here, and ends.
int unavailable(int channel, const QString &reason)
{
    QByteArray bytes =
        (PlayerFrame(PlayerMessage::Unavailable) << reason.left(MaxPlayerText)).bytes();
    [[maybe_unused]] const ssize_t written = ::write(channel, bytes.constData(), bytes.size());
    return 0;
}

// The engine's relay hands this player HLS lists on 127.0.0.1, which no proxy named by
// http_proxy can reach: FFmpeg connects there directly. Set before any thread can read it.
void bypassProxyForRelay()
{
    const char *listed = std::getenv("no_proxy");
    std::string noProxy = listed && *listed ? std::string(listed) + ",127.0.0.1" : "127.0.0.1";
    ::setenv("no_proxy", noProxy.c_str(), 1);
}

// One engine's player, on the standard input and output the engine gave it (a zygote's child
// has the radio's environment by now).
int runPlayer(int argc, char *argv[])
{
    bypassProxyForRelay();
    // The channel is the standard output as the engine made it; anything else written there
    // (a library's message) goes to the standard error instead.
    const int channel = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise
    const std::optional<PlayerLaunch> launch = parsePlayerLaunch(app.arguments());
    if (!launch)
        return unavailable(channel, QStringLiteral("sonfel-player: arguments"));
    if (const QString failure = openMpvLibrary(); !failure.isEmpty())
        return unavailable(channel, failure); // opened already in a zygote
    LocalPlayerCreation made = LocalPlayer::create(launch->role, launch->settings);
    if (auto *failure = std::get_if<QString>(&made))
        return unavailable(channel, *failure);
    void *pictures = launch->pictureFd < 0
                         ? MAP_FAILED
                         : ::mmap(nullptr, 2 * PictureBufferBytes, PROT_READ | PROT_WRITE,
                                  MAP_SHARED, launch->pictureFd, 0);
    auto host = std::make_unique<PlayerHost>(
        std::move(std::get<0>(made)), channel,
        pictures == MAP_FAILED ? nullptr : static_cast<uchar *>(pictures));
    // mpv's WAV output writes through a C stream of this process, whose buffer holds 0.13 s at
    // 8 kHz: flushed often, the file holds each sample about when it is played, as a reader of
    // the file (the probe) expects.
    QTimer wavFlush;
    if (!launch->settings.wavFile.isEmpty()) {
        QObject::connect(&wavFlush, &QTimer::timeout, [] { std::fflush(nullptr); });
        wavFlush.start(WavFlushMs);
    }
    const int status = app.exec();
    host.reset();
    return status;
}

int runZygoteAt(const char *socketNumber)
{
    char *end = nullptr;
    const long socket = std::strtol(socketNumber, &end, 10);
    if (*end != '\0' || socket < 0)
        return 2;
    // A zygote without libmpv still forks players: each then says why it has none.
    openMpvLibrary();
    return runZygote(int(socket), runPlayer);
}

} // namespace

int main(int argc, char *argv[])
{
    limitAllocatorArenas(); // as the radio's process: mpv's threads would each take an arena
    if (argc == 3 && std::strcmp(argv[1], ZygoteArgument) == 0)
        return runZygoteAt(argv[2]);
    return runPlayer(argc, argv);
}
