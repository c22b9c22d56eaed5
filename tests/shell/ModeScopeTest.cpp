/*
 * Checks that a ModeScope changes the program state's input modes only for its own lifetime. Set
 * puts known modes into a rig's state, a scope changes some of them, and Of reads them back for
 * comparison. The first test leaves the scope by an exception, the second by normal block ends,
 * one inside the other.
 */
#include "shell/ModeScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/DeviceError.h"
#include "shell/CommandAbandoned.h"
#include "shell/ErrorTrap.h"
#include "shell/StatusLine.h"
#include "support/ShellFakes.h"

namespace {

struct Modes {
  bool offerRetry;
  bool emptyAllowed;
  // Points into the state's string when made by Of, so a later change of AllowedChars can
  // invalidate it.
  std::string_view allowedChars;
  bool operator==(const Modes&) const = default;
};

// A view of the state's modes, to compare at once.
Modes Of(const ProgramState& state) { return {state.OfferRetry, state.EmptyAllowed, state.AllowedChars}; }

void Set(ProgramState& state, const Modes& modes) {
  state.OfferRetry = modes.offerRetry;
  state.EmptyAllowed = modes.emptyAllowed;
  state.AllowedChars = std::string(modes.allowedChars);
}

struct AbandonCase {
  const char* name;
  Modes before;
  ModeChange change;
  std::vector<KeyCode> keys;
  // Runs inside the scope and abandons only when the change is in force.
  std::function<void(ProgramState&)> step;
};

// Each step ends the command by CommandAbandoned, the way a command ends:
// a field left empty, or the error trap's retry question answered N.
TEST(ModeScopeTest, AnAbandonPutsEveryModeBack) {
  const Modes before{false, true, "abc"};
  // In the first case 'a' is in the old set "abc" and an empty field was allowed, so without the
  // change Enter would return a field instead of abandoning. In the last case OfferRetry starts
  // true, so only the scope can bring it back after the trap clears it.
  const AbandonCase cases[] = {
      {"digits only: the letter is refused and the field stays empty", before,
       {.EmptyAllowed = false, .AllowedChars = "0123456789"}, {'a', Key::Enter},
       [](ProgramState& s) { ReadField(s, 8, 43); }},
      {"retry offered for an error that offers none by itself, answered N", before,
       {.OfferRetry = true}, {'n'},
       [](ProgramState& s) { Trapped(s, [] { throw DeviceError(DosError::PathNotFound); }); }},
      {"all three changed; the trap clears OfferRetry, the scope restores it", {true, false, "xyz"},
       {.OfferRetry = true, .EmptyAllowed = false, .AllowedChars = "0123456789"}, {'n'},
       [](ProgramState& s) { Trapped(s, [] { throw DeviceError(DosError::PathNotFound); }); }},
  };
  for (const AbandonCase& c : cases) {
    ShellRig rig;
    Set(rig.state, c.before);
    rig.device.PushKeys(c.keys);
    // The scope is destroyed while the exception unwinds, before EXPECT_THROW catches it, so the
    // state can be compared below.
    EXPECT_THROW(
        {
          ModeScope scope(rig.state, c.change);
          c.step(rig.state);
        },
        CommandAbandoned)
        << c.name;
    // PathNotFound abandons with or without a question, so the used-up 'n' is what shows that the
    // retry was offered.
    EXPECT_EQ(rig.device.KeysLeft(), 0u) << c.name;
    EXPECT_TRUE(Of(rig.state) == c.before) << c.name;
  }
}

TEST(ModeScopeTest, SetsOnlyWhatItIsGivenAndNestsBack) {
  ShellRig rig;
  const Modes start{false, false, "abc"};
  Set(rig.state, start);
  {
    ModeScope empty(rig.state, {.EmptyAllowed = true});
    EXPECT_TRUE(Of(rig.state) == (Modes{start.offerRetry, true, start.allowedChars}));
    rig.device.PushKeys({Key::Enter});
    EXPECT_EQ(ReadField(rig.state, 8, 43), "");
    {
      ModeScope inner(rig.state, {.OfferRetry = true, .EmptyAllowed = false, .AllowedChars = "0123456789"});
      EXPECT_TRUE(Of(rig.state) == (Modes{true, false, "0123456789"}));
    }
    // The inner scope returns to the modes it found, with EmptyAllowed still true from the outer
    // one, and not to the start.
    EXPECT_TRUE(Of(rig.state) == (Modes{start.offerRetry, true, start.allowedChars}));
  }
  EXPECT_TRUE(Of(rig.state) == start);
}

}  // namespace
