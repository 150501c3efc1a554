// A libmpv.so.2 that the loader opens but that has none of libmpv's functions: the program's
// player library is there and cannot be used.
extern "C" {
int sonfel_unusable_mpv = 0;
}
