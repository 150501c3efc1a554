#pragma once
// sonfel-player's zygote: opens libmpv once, with every library below it relocated, and forks
// each engine's player from there. The relocated pages (about 9 MiB) are then shared by all the
// players instead of being written again by each one, and a player starts in a fork's time.
//
// The zygote has no thread and no Qt application of its own, so a fork of it is a clean start:
// the player makes both after the fork.

#include <functional>

// Serves the radio's requests on socket until it closes; each forked player runs player(argc,
// argv) and exits with its result. Returns the zygote's own exit status.
int runZygote(int socket, const std::function<int(int, char **)> &player);
