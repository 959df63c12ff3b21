/*
 * Moves text between the program and the system's clipboard by handing the object itself to the
 * platform interface's clipboard calls. Each call looks up the current platform first; without
 * one, the calls that give an answer return false and the others leave the system's clipboard
 * alone. To publish text, allocate, write into `memory`, then save; to read it, load, then look at
 * `memory`. Either way, unload afterwards to give the buffer back.
 */
#include "gui/ClipBoard.h"

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/GuiApplication.h"
#include "gui/Interface.h"

namespace ovrin::gui {

bool ClipBoard::Allocate(uint size) {
  com::Class* platform = PlatformInterface();
  if (!platform) return false;
  // A platform may answer true without having given a buffer; a caller that
  // trusted that would write through a null pointer.
  return interface_AllocateClipboard.OfClass(platform, this, size) && memory;
}

void ClipBoard::Clear() {
  if (com::Class* platform = PlatformInterface()) interface_ClearClipboard.OfClass(platform);
}

bool ClipBoard::Load() {
  com::Class* platform = PlatformInterface();
  return platform && interface_LoadClipboard.OfClass(platform, this);
}

bool ClipBoard::Save() {
  com::Class* platform = PlatformInterface();
  return platform && interface_SaveClipboard.OfClass(platform, this);
}

// The pointer is nulled even when there is no platform, so `memory` never outlives an unload as a
// stale address.
void ClipBoard::Unload() {
  if (com::Class* platform = PlatformInterface()) interface_UnloadClipboard.OfClass(platform, this);
  memory = nullptr;
}

// Repeats the unload for an instance the program has already unloaded, this time with `memory`
// null.
void ClipBoard::Destruct(void* clipBoard) { static_cast<ClipBoard*>(clipBoard)->Unload(); }

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::gui;

void RegisterModule_ClipBoard(Module* module) {
  ClassRegistration clipBoard = DeclareRecord<ClipBoard>(noHeadClass, "ovrin::gui::ClipBoard", module);
  AddDataMembers(clipBoard.cls, {
      OVRIN_MEMBER(ClipBoard, memory, "char *"),
      OVRIN_MEMBER(ClipBoard, handle, "void *"),
  });
  clipBoard.Method("Allocate", "bool Allocate(unsigned int size)", MethodThunk<&ClipBoard::Allocate>::Call);
  clipBoard.Method("Clear", "void Clear()", MethodThunk<&ClipBoard::Clear>::Call);
  clipBoard.Method("Load", "bool Load()", MethodThunk<&ClipBoard::Load>::Call);
  clipBoard.Method("Save", "bool Save()", MethodThunk<&ClipBoard::Save>::Call);
  clipBoard.Method("Unload", "void Unload()", MethodThunk<&ClipBoard::Unload>::Call);
  AddProperties(clipBoard.cls, {
      {"memory", "char *", nullptr, MethodThunk<&ClipBoard::GetMemory>::Call, nullptr},
  });
}

void UnregisterModule_ClipBoard(Module*) {}
