#include "ui/core/PlayerRelay.h"

void PlayerRelay::stateChanged(PlayerState state) {
    if (target_ != nullptr) {
        target_->stateChanged(state);
    }
}

void PlayerRelay::titleChanged(const char* title) {
    if (target_ != nullptr) {
        target_->titleChanged(title);
    }
}

void PlayerRelay::playbackFailed(WaveStatus status) {
    if (target_ != nullptr) {
        target_->playbackFailed(status);
    }
}

void PlayerRelay::drainPendingEvents() {
    if (target_ != nullptr) {
        target_->drainPendingEvents();
    }
}

bool PlayerRelay::trackAfter(const char* current, char* next, std::size_t capacity) {
    return target_ != nullptr && target_->trackAfter(current, next, capacity);
}

void PlayerRelay::trackChanged() {
    if (target_ != nullptr) {
        target_->trackChanged();
    }
}
