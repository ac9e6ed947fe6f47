#pragma once

// Raises the calling thread's scheduling priority as far as the user is allowed to, because the
// user-interface thread also decodes the audio. Best effort: false when the system refused every
// step, which the caller may ignore.
bool raiseThreadPriority();
