#pragma once
#include <optional>
#include <string>

#include "shell/ProgramState.h"

// The input and retry modes a command changes for a while; a mode left
// empty (or null) keeps its value.
struct ModeChange {
  std::optional<bool> OfferRetry = std::nullopt;
  std::optional<bool> EmptyAllowed = std::nullopt;
  const char* AllowedChars = nullptr;
};

// Sets the modes given for as long as it lives and puts OfferRetry,
// EmptyAllowed and AllowedChars back as they were on every way out, an
// abandoned command included.
class ModeScope {
 public:
  ModeScope(ProgramState& state, const ModeChange& change);
  ~ModeScope();
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  ProgramState& state_;
  const bool offerRetry_;
  const bool emptyAllowed_;
  const std::string allowedChars_;
};
