// A node of the runtime's height-balanced search trees, usually the head of a
// larger record of the caller's. The key is an unsigned integer or, in
// string-keyed trees, the address of a zero-terminated string.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "sys/forward.h"

namespace ovrin::sys {

enum TreePrintStyle : int;

struct BTNode {
  uint key;
  BTNode* parent;  // null for the root
  BTNode* left;
  BTNode* right;
  int depth;  // height of this subtree: 0 for a leaf

  // Descends from this node comparing keys with strcmp, whatever the tree's CompareKey.
  BTNode* FindString(const char* key);

  // Read-only properties.
  BTNode* Prev();
  BTNode* Next();
  BTNode* Minimum();
  BTNode* Maximum();
  int Count();
  // The height computed from the leaves, independently of the stored depth.
  int DepthProp();
  // Height of the right slot less height of the left slot, from the stored depths.
  int BalanceFactor();

  // The serialised form, in pre-order: a 32-bit marker (0 for no node, 1 for
  // a node), then the node's key and its left and right subtrees. These are
  // the node class's OnSerialize and OnUnserialize; a subtree is read into
  // new zero-filled instances of `nodeClass`.
  static void OnSerialize(com::Class* nodeClass, const BTNode* node, com::IOChannel* channel);
  static void OnUnserialize(com::Class* nodeClass, BTNode** node, com::IOChannel* channel);

 private:
  friend struct BinaryTree;

  bool AddToSubtree(BinaryTree* tree, BTNode* node);
  BTNode* FindKey(BinaryTree* tree, uint key);
  BTNode* SearchAll(uint key);
  void ReplaceWith(BTNode* node);
  void RotateLeft();
  void RotateRight();
  void RotateLeftRight();
  void RotateRightLeft();
  BTNode* Rebalance();
  BTNode* RemoveFromTree();
  void FreeSubtree(BinaryTree* tree);
  void PrintSubtree(char* output, TreePrintStyle tps);
  static void PrintLevel(const BTNode* node, char* output, int level, int spacing, bool last);
  bool CheckSubtree(BinaryTree* tree);
};

// A node whose key is a string it owns; only its registered key type and its
// serialised form differ from BTNode.
struct StringBTNode : BTNode {
  // The same form with the key as a zero-terminated string.
  static void OnSerialize(com::Class* nodeClass, const StringBTNode* node,
                          com::IOChannel* channel);
  static void OnUnserialize(com::Class* nodeClass, StringBTNode** node, com::IOChannel* channel);
};

// The registered node classes, for reading trees back; null until registered.
extern com::Class* class_BTNode;
extern com::Class* class_StringBTNode;

static_assert(sizeof(BTNode) == 20, "BTNode is five 32-bit fields");
static_assert(offsetof(BTNode, key) == 0 && offsetof(BTNode, parent) == 4 &&
                  offsetof(BTNode, left) == 8 && offsetof(BTNode, right) == 12 &&
                  offsetof(BTNode, depth) == 16,
              "BTNode fields in registered order");
static_assert(sizeof(StringBTNode) == sizeof(BTNode), "StringBTNode shares BTNode's layout");

}  // namespace ovrin::sys
