// An edit box's whole text as one string, its lines joined by "\n", every
// byte kept.
#pragma once

#include <string>

#include "gui/controls/EditBox.h"

namespace ovrin::test {

inline std::string TextOf(const gui::controls::EditBox* box) {
  std::string text;
  for (const gui::controls::EditLine* line = box->FirstLine(); line; line = line->next) {
    text.append(line->buffer, line->count);
    if (line->next) text += '\n';
  }
  return text;
}

}  // namespace ovrin::test
