/*
 * Pads numbers for messages: 24 becomes " 24 " and -5 becomes "-5 ".
 */
#include "shell/NumberText.h"

std::string NumberText(long long value) {
  return (value < 0 ? "-" + std::to_string(-value) : " " + std::to_string(value)) + " ";
}
