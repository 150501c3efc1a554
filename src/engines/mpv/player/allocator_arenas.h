#pragma once
// mpv starts and ends threads with every clip it opens, and glibc gives threads heaps of their
// own (arenas), up to eight per CPU; memory freed in one is seldom reused by the others. Over
// 300 rapid choices the radio grew by about 30 MiB that way and kept it; with one arena it
// grows by under 1 MiB and needs about 80 MiB less (two arenas: jumps of 10 MiB either way).
// Threads keep their own small caches, so one shared arena costs a player no measurable time.
// Call first thing in main(), before any thread exists. A limit the user set
// (MALLOC_ARENA_MAX, GLIBC_TUNABLES) is kept.
void limitAllocatorArenas();
