/*
 * Passes the text straight to UpperAscii, adding no rule of its own.
 */
#include "shell/TextCase.h"

#include "dos/DosName.h"

std::string UpperCase(std::string_view text) { return UpperAscii(text); }
