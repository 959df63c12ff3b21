// The runtime's keyed search structure: an intrusive height-balanced binary
// tree of BTNode records. Equal keys are refused; nodes are allocated by the
// caller (zero-filled) and the tree itself never allocates.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "sys/BTNode.h"

namespace ovrin::sys {

enum TreePrintStyle : int { inOrder = 0, postOrder = 1, preOrder = 2, depthOrder = 3 };

struct BinaryTree {
  BTNode* root;
  int count;
  // Negative, zero or positive as a orders before, equal to or after b;
  // CompareInt when still null at the first Add or Find.
  int (*CompareKey)(BinaryTree* tree, uint a, uint b);
  // Called on every key by Free when set.
  void (*FreeKey)(void* key);

  // False, with nothing changed, for a key equal to one already present.
  bool Add(BTNode* node);
  // Prints every inconsistency found on standard output.
  bool Check();
  // Removes the node and frees its memory; its key is not released.
  void Delete(BTNode* node);
  BTNode* Find(uint key);
  // Searches every node for the key as a plain 32-bit value, ignoring the order.
  BTNode* FindAll(uint key);
  // Descends comparing keys with strcmp, whatever CompareKey is.
  BTNode* FindString(const char* key);
  // Frees every node (and, with FreeKey, every key); the comparison and
  // release functions stay.
  void Free();
  // Writes the keys into the caller's buffer and returns it.
  char* Print(char* output, TreePrintStyle tps);
  // Unlinks the node without freeing it.
  void Remove(BTNode* node);

  // Read-only properties.
  BTNode* First();
  BTNode* Last();

  // The serialised form is the root's (BTNode::OnSerialize): the node
  // structure and keys. Reading sets `count` from the nodes read and leaves
  // CompareKey and FreeKey as they are.
  static void OnSerialize(com::Class* treeClass, const BinaryTree* tree, com::IOChannel* channel);
  static void OnUnserialize(com::Class* treeClass, BinaryTree* tree, com::IOChannel* channel);

  static int CompareInt(BinaryTree* tree, uint a, uint b);
  // The keys are the addresses of zero-terminated strings; a null key orders first.
  static int CompareString(BinaryTree* tree, uint a, uint b);
  static void FreeString(void* string);
};

// A tree whose nodes are StringBTNode records; it adds no field.
struct StringBinaryTree : BinaryTree {
  static void OnSerialize(com::Class* treeClass, const StringBinaryTree* tree,
                          com::IOChannel* channel);
  static void OnUnserialize(com::Class* treeClass, StringBinaryTree* tree,
                            com::IOChannel* channel);
};

static_assert(sizeof(BinaryTree) == 16, "BinaryTree is four 32-bit fields");
static_assert(offsetof(BinaryTree, root) == 0 && offsetof(BinaryTree, count) == 4 &&
                  offsetof(BinaryTree, CompareKey) == 8 && offsetof(BinaryTree, FreeKey) == 12,
              "BinaryTree fields in registered order");
static_assert(sizeof(StringBinaryTree) == sizeof(BinaryTree),
              "StringBinaryTree shares BinaryTree's layout");
static_assert(sizeof(TreePrintStyle) == 4, "TreePrintStyle is a 32-bit enumeration");

}  // namespace ovrin::sys
