#pragma once
// Confines a player to the files a player needs, with Landlock where the kernel has it: the
// system's programs, libraries, settings and devices, the sound server's runtime folder and
// cookie, and the folder of the WAV file it writes. Whatever a stream names (a local path in
// a list, say) is out of its reach, whatever mpv or FFmpeg would open.

#include <string>

// Nothing when the kernel has no Landlock: the player then runs as before.
void confineToPlayerFiles(const std::string &wavFile);
