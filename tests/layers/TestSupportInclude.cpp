// A FAT test that names the support of its own layer and the one below.
#include "fat/FatVolume.h"
#include "support/ImageFixture.h"
#include "support/ImageMount.h"
