/*
 * Saves all three modes before applying the change, so the destructor can restore them without
 * knowing which were set. Nested scopes must end in reverse order of their start.
 */
#include "shell/ModeScope.h"

ModeScope::ModeScope(ProgramState& state, const ModeChange& change)
    : state_(state),
      offerRetry_(state.OfferRetry),
      emptyAllowed_(state.EmptyAllowed),
      allowedChars_(state.AllowedChars) {
  if (change.OfferRetry) state_.OfferRetry = *change.OfferRetry;
  if (change.EmptyAllowed) state_.EmptyAllowed = *change.EmptyAllowed;
  if (change.AllowedChars) state_.AllowedChars = change.AllowedChars;
}

ModeScope::~ModeScope() {
  state_.OfferRetry = offerRetry_;
  state_.EmptyAllowed = emptyAllowed_;
  state_.AllowedChars = allowedChars_;
}
