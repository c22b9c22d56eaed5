#pragma once
#include <string>
#include <string_view>

struct ProgramState;

// Where the status line's messages and input fields live.
inline constexpr int StatusRow = 23;
inline constexpr int StatusColumn = 16;
inline constexpr int StatusWidth = 59;

// Blanks the message area of the status line in yellow on red and puts the
// cursor at its start, in those colours, for the message that follows.
void ClearStatus(ProgramState& state);

// The work area (rows 6..17, columns 21..74) as a blank green panel.
void ClearWorkArea(ProgramState& state);

// The lines of state.MenuNote from MenuNoteRow, column MenuNoteColumn, in
// white on green.
void ShowMenuNote(ProgramState& state);

// ClearStatus, then the text at the start of the status line.
void ShowStatus(ProgramState& state, std::string_view text);

// A status message that stands for whole seconds; no key shortens the wait.
void ShowMessage(ProgramState& state, std::string_view text, int seconds);

// Shows the question and waits for Y or N (nothing echoed); true for yes.
bool AskYesNoQuestion(ProgramState& state, std::string_view question);

// Shows the prompt and waits for any key, without echo; the character it
// delivers, 0 for an extended key.
char AskOneKey(ProgramState& state, std::string_view prompt);

// 1000 Hz then 2000 Hz, one clock tick each.
void AttentionBeep(ProgramState& state);

// The input field on the status line at the column, width characters wide,
// starting as the initial text padded with blanks (as a rule all blanks). The
// caller has shown its question first. Accepts state.AllowedChars. After Esc
// the text comes back exactly as the field holds it; after any other exit
// key upper-cased without trailing blanks. An empty answer abandons the
// command unless state.EmptyAllowed is set.
std::string ReadField(ProgramState& state, int width, int column, std::string_view initial = {});
// The same for a field whose answer may be empty.
std::string ReadOptionalField(ProgramState& state, int width, int column);
