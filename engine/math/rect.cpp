/*
 * Formats a rectangle's corner and size as text with two decimals, cut off at 127 characters.
 */
#include "engine/math/rect.h"

#include <cstdio>

namespace engine {

std::string Rect::ToString() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", static_cast<double>(x_),
                static_cast<double>(y_), static_cast<double>(width_), static_cast<double>(height_));
  return buf;
}

}  // namespace engine
