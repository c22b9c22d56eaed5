// A FAT source that names a higher layer.
#include "shell/ProgramState.h"
