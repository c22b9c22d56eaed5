#pragma once
#include <string>
#include <string_view>

// A path text cut to at most width characters so that its last part (the
// file's name, or a directory text's last directory) stays whole: the
// directories after the drive's root give way first, whole, to "...", as in
// C:\...\SUB\NAME.EXT; where even that is too long the start goes, to "...".
std::string CutPathToFit(std::string_view path, std::size_t width);
