#pragma once
// Destroys mpv handles away from the GUI thread: mpv_terminate_destroy() waits for the player's
// core to wind down, which an open stuck inside FFmpeg can delay noticeably. Handles still
// being destroyed when the program ends are waited for then.

struct mpv_handle;

void destroyInBackground(mpv_handle *handle);
// Returns once every handle given so far is gone (and has closed its files).
void waitForDestructions();
