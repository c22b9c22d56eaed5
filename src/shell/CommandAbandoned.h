#pragma once

// Thrown to abandon the running command: the main loop catches it and shows
// the main menu again, which resets everything the command left behind.
struct CommandAbandoned {};
