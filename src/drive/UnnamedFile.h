#pragma once
#include <string>

// Files written whole before they take a name: made with no name in their
// directory (O_TMPFILE) and linked under their name once complete, so that
// a run killed halfway leaves nothing behind.

// Opens a new file of no name in the directory for writing; -1 with errno
// where the file system or the kernel cannot make one.
int OpenUnnamed(int directoryFd, int mode);

// How this process names a file of no name: by its descriptor where the
// kernel lets it, else through /proc; found at the first link and kept by
// whoever links many.
enum class UnnamedLinking { Untried, ByDescriptor, ThroughProc };

// Gives an open file of no name its first name in the directory; never
// replaces an entry there (errno EEXIST).
bool LinkUnnamed(int fd, int directoryFd, const std::string& name, UnnamedLinking* linking = nullptr);
