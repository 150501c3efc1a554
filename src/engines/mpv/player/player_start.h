#pragma once

// When a player starts: now (its process asked for at once, and waited for), or at its first
// play once the program has painted its first window, when the player zygote opens libmpv.
enum class PlayerStart { Now, WhenLibraryOpens };
