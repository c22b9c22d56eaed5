// A FAT test that names the support of the shell's tests.
#include "support/ShellFakes.h"
