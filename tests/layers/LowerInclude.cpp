// A FAT source that names its own layer and the one below.
#include "drive/Drive.h"
#include "fat/FatVolume.h"
