#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "fat/FatDirectories.h"
#include "fat/FatTable.h"

// What is wrong with the table alone, empty when nothing is: an entry that
// points out of the volume, into a free or bad cluster or where another
// entry points, or a chain that loops.
std::string TableDamage(const FatTable& fat);
// What is wrong with the tree over a sound table, empty when nothing is: a
// chain that starts at no allocated cluster or inside another, a file whose
// size and chain differ, a directory that cannot be read (readDirectory
// gives nullopt; cluster 0 is the root).
std::string TreeDamage(const FatTable& fat, std::uint32_t clusterBytes,
                       const std::function<std::optional<FatDirectory>(std::uint32_t)>& readDirectory);
