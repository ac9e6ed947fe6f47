/*
 * Forwards the player's reports to the attached receiver and drops them while there is none.
 */
#include "ui/core/PlayerRelay.h"

void PlayerRelay::stateChanged(PlayerState state) {
    if (receiver != nullptr) {
        receiver->stateChanged(state);
    }
}

void PlayerRelay::titleChanged(const char* title) {
    if (receiver != nullptr) {
        receiver->titleChanged(title);
    }
}

void PlayerRelay::playbackFailed(WaveStatus status) {
    if (receiver != nullptr) {
        receiver->playbackFailed(status);
    }
}

void PlayerRelay::drainPendingEvents() {
    if (receiver != nullptr) {
        receiver->drainPendingEvents();
    }
}

// Without a receiver the answer is false and `next` is left unwritten, so it may be read only
// after true.
bool PlayerRelay::trackAfter(const char* current, char* next, std::size_t capacity) {
    return receiver != nullptr && receiver->trackAfter(current, next, capacity);
}

void PlayerRelay::trackChanged() {
    if (receiver != nullptr) {
        receiver->trackChanged();
    }
}
