#pragma once

// The catalogue a run onto diskettes leaves in each diskette's root and
// beside the error log: the program's own file, never one it transfers.
inline constexpr const char* CatalogueName = "KORVANE.CAT";
