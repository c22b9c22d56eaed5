/*
 * Draws messages and runs questions and input on the one status row, which successive calls share
 * and overwrite. A message first blanks the row, then prints from the cursor position that
 * blanking leaves behind. Input fields take their rules from the modes in the program state, so a
 * caller changes those modes around the call instead of passing them.
 */
#include "shell/StatusLine.h"

#include "console/FieldEditor.h"
#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"
#include "console/YesNo.h"
#include "drive/DosName.h"
#include "console/Pause.h"
#include "shell/CommandAbandoned.h"
#include "shell/ModeScope.h"
#include "shell/ProgramState.h"

namespace {

constexpr int MessageForeground = 14, MessageBackground = 4;
constexpr int FieldAttribute = 7;
constexpr int FieldExitKeys = 8;  // Esc, Enter, Ctrl-Enter, Tab, Shift-Tab, Up, Down, PgUp, PgDn
constexpr int EscIndex = 0;

}  // namespace

void ClearStatus(ProgramState& state) {
  Console& console = state.Console;
  SetColours(console, MessageForeground, MessageBackground);
  GotoRowCol(console, StatusRow, StatusColumn);
  PrintText(console, std::string(StatusWidth, ' '));
  // Printing the blanks has moved the cursor; ShowStatus gives no position of its own and relies
  // on this return.
  GotoRowCol(console, StatusRow, StatusColumn);
}

void ClearWorkArea(ProgramState& state) { DrawBox(state.Console, 22, 7, 73, 16, "", 0, 0, 2, 2); }

void ShowMenuNote(ProgramState& state) {
  // Line i lands on row 15 + i, so a third line stands on row 17, the work area's last. An empty
  // note draws nothing.
  for (std::size_t i = 0; i < state.MenuNote.size(); ++i)
    PrintAt(state.Console, MenuNoteRow + static_cast<int>(i), MenuNoteColumn, 15, 2, state.MenuNote[i]);
}

void ShowStatus(ProgramState& state, std::string_view text) {
  ClearStatus(state);
  PrintText(state.Console, text);
}

void ShowMessage(ProgramState& state, std::string_view text, int seconds) {
  ShowStatus(state, text);
  Pause(state.Console, seconds);
}

bool AskYesNoQuestion(ProgramState& state, std::string_view question) {
  ShowStatus(state, question);
  return AskYesNo(state.Console) == 'Y';
}

char AskOneKey(ProgramState& state, std::string_view prompt) {
  ShowStatus(state, prompt);
  return KeyCharacter(ReadKeyCode(state.Console));
}

void AttentionBeep(ProgramState& state) {
  PlayTone(state.Console, 1000, 1);
  PlayTone(state.Console, 2000, 1);
}

std::string ReadField(ProgramState& state, int width, int column, std::string_view initial) {
  // A longer initial text is cut to the width and a shorter one padded: width 5 turns "AB" into
  // "AB" and three blanks.
  std::string field(initial.substr(0, static_cast<std::size_t>(width)));
  field.resize(static_cast<std::size_t>(width), ' ');
  const int exitKey = EditField(state.Console, state.AllowedChars, field, StatusRow, column,
                                FieldAttribute, FieldExitKeys);
  // Esc skips the trimming, so a field handed back as blanks is not empty and does not count as an
  // empty answer below.
  if (exitKey != EscIndex) {
    field = UpperAscii(WithoutTrailingBlanks(field));
  }
  if (field.empty() && !state.EmptyAllowed) throw CommandAbandoned{};
  return field;
}

std::string ReadOptionalField(ProgramState& state, int width, int column) {
  // The scope ends after the answer is read, also when ReadField throws, so the next field has the
  // former rule again.
  ModeScope empty(state, {.EmptyAllowed = true});
  return ReadField(state, width, column);
}
