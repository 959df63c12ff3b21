// The clipboard as the runtime's programs see it: UTF-8 text in `memory`,
// exchanged with the system's clipboard through the platform interface.
//
//   ClipBoard clipBoard{};
//   if (clipBoard.Allocate(length + 1)) {
//     memcpy(clipBoard.memory, text, length + 1);
//     clipBoard.Save();
//   }
//   clipBoard.Unload();   // what the destructor does for a registered instance
#pragma once

#include "com/instance.h"

namespace ovrin::gui {

struct ClipBoard {
  char* memory;  // owned by the clipboard object
  void* handle;  // the platform's, of the data last exchanged with the system

  // True only when the platform gave `memory` a buffer of `size` bytes.
  bool Allocate(uint size);
  void Clear();
  bool Load();
  bool Save();
  // Frees `memory` and leaves it null.
  void Unload();
  char* GetMemory() const { return memory; }

  static void Destruct(void* clipBoard);
};

OVRIN_ASSERT_LAYOUT(sizeof(ClipBoard) == 8, "ClipBoard is its two words, without a header");

}  // namespace ovrin::gui
