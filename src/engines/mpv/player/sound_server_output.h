#pragma once
// Whether a handle's sound goes to the sound server (PulseAudio, or PipeWire's PulseAudio
// service): mpv's own choice of output, or a list that tries PulseAudio first ("pulse,"). Sound
// written to a file or to the null output has no server buffer and no stream volume.

struct mpv_handle;

bool playsToSoundServer(mpv_handle *handle);
