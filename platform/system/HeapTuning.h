#pragma once

// One malloc arena for every thread. glibc gives each thread that allocates an arena of its
// own (64 MiB of address space, a few hundred KiB touched); the player's threads allocate only
// while they start (the audio writer, the sound server's client), so sharing costs no
// contention. Call before any thread starts.
void useOneHeapArena();

// Hands the pages of freed heap memory back to the system: start-up (the toolkit, its theme,
// the fonts, the first track) frees more than the player keeps while it plays.
void releaseFreedHeap();
