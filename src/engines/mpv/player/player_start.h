#pragma once

// When a player gets its handle: now (opening libmpv first if need be), or once the program has
// libmpv open, when that is under way in the background.
enum class PlayerStart { Now, WhenLibraryOpens };
