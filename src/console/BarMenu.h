#pragma once
#include <functional>
#include <span>
#include <string>

#include "console/Console.h"

// A vertical menu in a single-line box. Returns 1..count for the item chosen,
// 0 for Esc, -1 for Left, -2 for Right. firstKey, where given, is called once
// the first key has come, before the menu acts on it.
int BarMenu(Console& console, int count, std::span<const std::string> items, int row, int column,
            int normalAttribute, int firstLetterAttribute, int barAttribute,
            const std::function<void()>& firstKey = {});
