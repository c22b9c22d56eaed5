// Reaches the shell from below by a climbing path.
#include "../shell/ProgramState.h"
