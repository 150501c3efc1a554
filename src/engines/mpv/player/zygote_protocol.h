#pragma once
// What the radio and the player zygote (sonfel-player zygote) say over their socket. The radio
// asks for a player with one datagram: the player's arguments (its program first, the picture
// buffers' descriptor last) and then the radio's environment as it is now, NUL-separated, and
// the player's end of the channel (and the picture buffers' memfd) as SCM_RIGHTS. The zygote
// answers every request in order with a Started report, and tells each player's end as it reaps it.

#include <cstdint>

enum class ZygoteReportKind : std::int32_t { Started, Ended };

struct ZygoteReport {
    ZygoteReportKind kind;
    std::int32_t status; // Started: 0, or errno of a failed fork; Ended: exit code, 128 + signal
    std::int64_t pid;
};

// The most a request carries: the arguments and environment, and two descriptors.
constexpr int ZygoteRequestBytes = 64 * 1024;
constexpr int ZygoteArguments = 7; // as parsePlayerLaunch takes them, with the program
constexpr int ZygoteRequestFds = 2;
// The argument that puts sonfel-player in its zygote role; the next names its socket.
constexpr const char *ZygoteArgument = "zygote";
