// What com/instance.cpp and its helper files (instanceMembers.cpp,
// instanceModules.cpp, instanceStartup.cpp, instanceRecords.cpp) share, and
// the record helpers the data types (com/dataTypes.cpp) use as well. No file
// outside com/ includes it.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/memory.h"
#include "com/registration.h"
#include "sys/BTNode.h"
#include "sys/BinaryTree.h"
#include "sys/List.h"
#include "sys/String.h"

namespace ovrin::com {

constexpr int instanceHeaderSize = sizeof(Instance);

// ---- Small record helpers ----

// The runtime's name-keyed records begin with the five node fields, so they
// go into string trees as they are.
template <typename Record>
sys::BTNode* AsNode(Record* record) {
  static_assert(offsetof(Record, depth) == offsetof(sys::BTNode, depth),
                "a tree record starts with the node fields");
  return reinterpret_cast<sys::BTNode*>(record);
}

// Makes a tree of runtime records compare their names.
void InitStringTree(sys::BinaryTree* tree);

// Replaces an owned text by a copy of `text`.
inline void ReplaceText(char** field, const char* text) {
  oSystem_Delete(*field);
  *field = sys::CopyString(text);
}

// Visits every node of a tree of runtime records, children first, so the
// visit may free the node.
template <typename Record, typename Visit>
void ForEachNode(sys::BTNode* node, Visit visit) {
  if (!node) return;
  ForEachNode<Record>(node->left, visit);
  ForEachNode<Record>(node->right, visit);
  visit(reinterpret_cast<Record*>(node));
}

template <typename Record, typename Visit>
void ForEachLinked(sys::BinaryTree* tree, Visit visit) {
  ForEachNode<BTNamedLink>(tree->root,
                           [&](BTNamedLink* link) { visit(static_cast<Record*>(link->data)); });
}

template <typename Record>
Record* NewRecord() {
  return static_cast<Record*>(oSystem_New0(sizeof(Record)));
}

template <typename Record>
Record* First(const sys::List& list) {
  return static_cast<Record*>(list.first);
}

// ---- Names ----

// The last component of a qualified name, or null when it ends in a separator.
const char* ShortName(const char* name);
// The link named `name` in a tree of BTNamedLink, and what it links to.
BTNamedLink* FindLink(sys::BinaryTree* tree, const char* name);
void* FindLinked(sys::BinaryTree* tree, const char* name);
// Links `data` under `name` (not copied); a name there already keeps its link.
void AddLink(sys::BinaryTree* tree, const char* name, void* data);
// Removes the link named `name` when it links to `data`.
void DeleteLinkTo(sys::BinaryTree* tree, const char* name, void* data);

// Classes, defines and functions are all found the same way: the system name
// space, then what `module` sees.
template <typename Record>
Record* FindRegistered(Module* module, const char* name, NameSpaceTree tree) {
  if (!module || !name) return nullptr;
  BTNamedLink* link = nullptr;
  if (module->application)
    link = FindQualifiedName(&module->application->systemNameSpace, name, tree);
  if (!link) link = FindInModule(module, name, tree, true);
  return link ? static_cast<Record*>(link->data) : nullptr;
}

// ---- Enumerations ----

inline EnumClassData* EnumDataOf(Class* cls) {
  return cls->data && cls->sizeClass >= int(sizeof(EnumClassData))
             ? static_cast<EnumClassData*>(cls->data)
             : nullptr;
}

// ---- Shared by the helper files ----

// Frees everything the members section owns in a class record (while unregistering it).
void FreeClassMembersAndProperties(Class* cls);

// Re-layout step: the named properties of `changed`'s bases replace the
// placeholder properties of `derived`, and `derived`'s member ids follow its base's.
void RelayoutProperties(Class* derived, Class* changed);

// Re-layout step: the class properties of `changed`'s bases take `derived`'s
// values that were set before they existed.
void OfferClassProperties(Class* derived, Class* changed);

// Calls and frees the destruction watchers that `level` keeps inside `instance`.
void FireDestructionWatchers(Instance* instance, Class* level);

// The runtime module's own records and designer hooks, registered and forgotten
// by its registration routines.
void RegisterRuntimeRecords(Module* module);
void ForgetRuntimeRecords(Module* module);

}  // namespace ovrin::com
