/*
 * Does the node-level work of a height-balanced search tree: lookup, insertion, removal,
 * traversal, printing, checking and a pre-order stream form. Balance is judged from the depth
 * stored in each node, so an edit first relinks, then refreshes depths from the bottom up, and
 * only then rebalances. AddToSubtree leaves that last step to its caller, while RemoveFromTree
 * runs it itself. Rebalance returns the root, which the owning tree has to store because rotations
 * can change it. Streams are read through ReadTree, which frees a tree that breaks the depth or
 * balance limits.
 */
#include "sys/BTNode.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/BinaryTree.h"
#include "sys/String.h"

namespace ovrin::sys {

com::Class* class_BTNode = nullptr;
com::Class* class_StringBTNode = nullptr;

namespace {

// BinaryTree::Print works out its gaps from its own constant of this name; the two must stay equal
// or the rows stop lining up.
constexpr int cellWidth = 4;

// An empty slot counts 0 and a leaf 1, which is why a node without children gets depth 0.
int HeightOfSlot(const BTNode* child) { return child ? child->depth + 1 : 0; }

int ComputedHeightOfSlot(BTNode* child) { return child ? child->DepthProp() + 1 : 0; }

// Recomputes the stored depth from the children; true when it changed.
bool UpdateDepth(BTNode* node) {
  int left = HeightOfSlot(node->left);
  int right = HeightOfSlot(node->right);
  int depth = left > right ? left : right;
  if (depth == node->depth) return false;
  node->depth = depth;
  return true;
}

// Nothing above an unchanged depth can change, so the walk stops there.
void UpdateDepthsUpward(BTNode* from) {
  for (BTNode* node = from; node; node = node->parent)
    if (!UpdateDepth(node)) break;
}

// A null parent means the child is the root. If neither slot holds the child nothing changes,
// which RemoveFromTree depends on.
void ReplaceInParent(BTNode* parent, BTNode* child, BTNode* replacement, bool rightFirst) {
  if (!parent) return;
  BTNode** first = rightFirst ? &parent->right : &parent->left;
  BTNode** second = rightFirst ? &parent->left : &parent->right;
  if (*first == child)
    *first = replacement;
  else if (*second == child)
    *second = replacement;
}

const char* StringKey(uint key) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(key));
}

// Orders like BinaryTree::CompareString, so a null key never reaches strcmp.
int CompareStrings(const char* a, const char* b) { return a && b ? strcmp(a, b) : -1; }

void AppendSpaces(char* output, int count) {
  // printf takes a negative width as left-justify, so without this test a count of -1 would still
  // add a space.
  if (count > 0) strcatf(output, "%*s", count, "");
}

void AppendCell(char* output, const BTNode* node) {
  if (!node) {
    AppendSpaces(output, cellWidth);
    return;
  }
  char text[16];
  int length = snprintf(text, sizeof(text), "%d", static_cast<int>(node->key));
  // Key 7 gets (4 - 1) / 2 = 1 space before it and 2 after. Key 12345 gets no lead, and its
  // trailing count of 4 - 0 - 5 = -1 adds nothing: the cell grows to 5.
  int lead = length < cellWidth ? (cellWidth - length) / 2 : 0;
  AppendSpaces(output, lead);
  strcatf(output, "%s", text);
  AppendSpaces(output, cellWidth - lead - length);
}

// Deeper than any balanced tree of 32-bit counts can grow: a stream nesting
// further was not written from a tree, and following it would only use up
// the stack.
constexpr int maxSerializedDepth = 64;

using KeyWriter = void (*)(const BTNode* node, com::IOChannel* channel);
using KeyReader = void (*)(BTNode* node, com::IOChannel* channel);

void WriteUIntKey(const BTNode* node, com::IOChannel* channel) {
  int key = static_cast<int>(node->key);
  com::Int_OnSerialize(nullptr, &key, channel);
}

void ReadUIntKey(BTNode* node, com::IOChannel* channel) {
  int key = 0;
  com::Int_OnUnserialize(nullptr, &key, channel);
  node->key = static_cast<uint>(key);
}

void WriteStringKey(const BTNode* node, com::IOChannel* channel) {
  com::String_OnSerialize(nullptr, StringKey(node->key), channel);
}

void ReadStringKey(BTNode* node, com::IOChannel* channel) {
  char* key = nullptr;
  com::String_OnUnserialize(nullptr, &key, channel);
  node->key = static_cast<uint>(reinterpret_cast<uintptr_t>(key));
}

// Both markers are 32-bit values: the absent one written as a uint 0, the
// present one as the bool true.
void WriteSubtree(const BTNode* node, KeyWriter writeKey, com::IOChannel* channel) {
  int present = node ? 1 : 0;
  com::Int_OnSerialize(nullptr, &present, channel);
  if (!node) return;
  writeKey(node, channel);
  WriteSubtree(node->left, writeKey, channel);
  WriteSubtree(node->right, writeKey, channel);
}

// Stores the subtree read (null for the absent marker) through `slot`;
// false when the stream nests deeper than a tree can or holds a shape that
// balancing never leaves (removal relies on the balance).
bool ReadSubtree(com::Class* nodeClass, BTNode* parent, BTNode** slot, KeyReader readKey,
                 com::IOChannel* channel, int level) {
  *slot = nullptr;
  int present = 0;
  com::Int_OnUnserialize(nullptr, &present, channel);
  if (!present) return true;
  // The root is level 0, so nodes may sit on levels 0 to 63. Testing after the marker lets empty
  // slots on level 64 pass.
  if (level >= maxSerializedDepth) return false;
  // The node enters the slot before its key and children are read, so a later failure leaves it
  // reachable for ReadTree to free. If the left side fails, `right` is not touched and must be
  // null from the zero-filled instance.
  auto* node = static_cast<BTNode*>(com::oInstance_New(nodeClass));
  if (!node) return false;
  *slot = node;
  node->parent = parent;
  readKey(node, channel);
  if (!ReadSubtree(nodeClass, node, &node->left, readKey, channel, level + 1) ||
      !ReadSubtree(nodeClass, node, &node->right, readKey, channel, level + 1))
    return false;
  // Both subtrees are complete, so this is the height depthProp computes.
  UpdateDepth(node);
  int balance = node->BalanceFactor();
  return balance >= -1 && balance <= 1;
}

// A stream that goes wrong halfway leaves no half-read tree behind.
void ReadTree(com::Class* nodeClass, BTNode** root, KeyReader readKey, void (*freeKey)(void*),
              com::IOChannel* channel) {
  if (!root) return;
  if (ReadSubtree(nodeClass, nullptr, root, readKey, channel, 0)) return;
  BinaryTree partial{*root, 0, nullptr, freeKey};
  partial.Free();
  *root = nullptr;
}

}  // namespace

BTNode* BTNode::FindString(const char* key) {
  if (!key) return nullptr;
  BTNode* node = this;
  while (node) {
    // Keys are read as string addresses, so this is only for trees ordered like CompareString. A
    // node with a null key compares as -1 and sends the search left.
    int comparison = CompareStrings(key, StringKey(node->key));
    if (comparison == 0) return node;
    node = comparison < 0 ? node->left : node->right;
  }
  return nullptr;
}

BTNode* BTNode::Minimum() {
  BTNode* node = this;
  while (node->left) node = node->left;
  return node;
}

BTNode* BTNode::Maximum() {
  BTNode* node = this;
  while (node->right) node = node->right;
  return node;
}

// The successor is the leftmost node of the right side, or else the first ancestor reached from
// its left. With 2 over 1 and 3, Next of 1 is 2, and from 3 the climb ends at the root's null
// parent.
BTNode* BTNode::Next() {
  if (right) return right->Minimum();
  BTNode* node = this;
  while (node->parent && node->parent->right == node) node = node->parent;
  return node->parent;
}

BTNode* BTNode::Prev() {
  if (left) return left->Maximum();
  BTNode* node = this;
  while (node->parent && node->parent->left == node) node = node->parent;
  return node->parent;
}

int BTNode::Count() {
  return 1 + (left ? left->Count() : 0) + (right ? right->Count() : 0);
}

int BTNode::DepthProp() {
  int leftHeight = ComputedHeightOfSlot(left);
  int rightHeight = ComputedHeightOfSlot(right);
  return leftHeight > rightHeight ? leftHeight : rightHeight;
}

// Positive means right-heavy: a lone right leaf gives 1 - 0 = 1. The children's stored depths must
// be refreshed before this is called.
int BTNode::BalanceFactor() { return HeightOfSlot(right) - HeightOfSlot(left); }

void BTNode::OnSerialize(com::Class* nodeClass, const BTNode* node, com::IOChannel* channel) {
  WriteSubtree(node, WriteUIntKey, channel);
}

void BTNode::OnUnserialize(com::Class* nodeClass, BTNode** node, com::IOChannel* channel) {
  ReadTree(nodeClass, node, ReadUIntKey, nullptr, channel);
}

void StringBTNode::OnSerialize(com::Class* nodeClass, const StringBTNode* node,
                               com::IOChannel* channel) {
  WriteSubtree(node, WriteStringKey, channel);
}

void StringBTNode::OnUnserialize(com::Class* nodeClass, StringBTNode** node,
                                 com::IOChannel* channel) {
  // The cast holds because StringBTNode adds no fields. FreeString releases the keys already read
  // when the stream is refused.
  ReadTree(nodeClass, reinterpret_cast<BTNode**>(node), ReadStringKey, BinaryTree::FreeString,
           channel);
}

// Links `node` as a leaf, or returns false and changes nothing when an equal key is present. Its
// child links are not cleared, so they must arrive null. BinaryTree::Add sets CompareKey
// beforehand and calls Rebalance afterwards.
bool BTNode::AddToSubtree(BinaryTree* tree, BTNode* node) {
  BTNode* current = this;
  for (;;) {
    int comparison = tree->CompareKey(tree, node->key, current->key);
    if (comparison == 0) return false;
    BTNode** slot = comparison > 0 ? &current->right : &current->left;
    if (!*slot) {
      node->parent = current;
      *slot = node;
      node->depth = 0;
      UpdateDepthsUpward(current);
      return true;
    }
    current = *slot;
  }
}

BTNode* BTNode::FindKey(BinaryTree* tree, uint key) {
  BTNode* node = this;
  while (node) {
    int comparison = tree->CompareKey(tree, key, node->key);
    if (comparison == 0) return node;
    node = comparison < 0 ? node->left : node->right;
  }
  return nullptr;
}

// Compares raw 32-bit keys and ignores the tree's order, so both sides may be searched. In a
// string-keyed tree it matches the address, not the text.
BTNode* BTNode::SearchAll(uint key) {
  if (this->key == key) return this;
  BTNode* found = left ? left->SearchAll(key) : nullptr;
  if (!found && right) found = right->SearchAll(key);
  return found;
}

// Needs a left child, which rises into this node's place. That child's right subtree holds keys
// between the two, so it becomes this node's left. With 3 over 2 over 1, 2 ends on top at depth 1,
// with 1 and 3 as leaves.
void BTNode::RotateRight() {
  BTNode* risen = left;
  BTNode* oldParent = parent;
  ReplaceInParent(oldParent, this, risen, false);
  risen->parent = oldParent;
  parent = risen;
  left = risen->right;
  if (left) left->parent = this;
  risen->right = this;
  // This node is now the lower one, so its depth comes first; `risen` is then measured from it.
  UpdateDepth(this);
  UpdateDepth(risen);
  UpdateDepthsUpward(oldParent);
}

void BTNode::RotateLeft() {
  BTNode* risen = right;
  BTNode* oldParent = parent;
  ReplaceInParent(oldParent, this, risen, true);
  risen->parent = oldParent;
  parent = risen;
  right = risen->left;
  if (right) right->parent = this;
  risen->left = this;
  UpdateDepth(this);
  UpdateDepth(risen);
  UpdateDepthsUpward(oldParent);
}

// For a left child that leans right, as in 3 over 1 with 2 right of 1. A single right rotation
// would only give 1 over 3 over 2. Turning the child first gives 3 over 2 over 1, which
// RotateRight evens out.
void BTNode::RotateLeftRight() {
  left->RotateLeft();
  RotateRight();
}

void BTNode::RotateRightLeft() {
  right->RotateRight();
  RotateLeft();
}

// Climbs all the way even where nothing needs turning, because the caller relies on getting the
// root back.
BTNode* BTNode::Rebalance() {
  BTNode* node = this;
  for (;;) {
    int balance = node->BalanceFactor();
    if (balance < -1) {
      // Only a child leaning the other way needs the double turn; a child factor of 0, which a
      // removal can leave, is settled by the single one.
      if (node->left->BalanceFactor() == 1)
        node->RotateLeftRight();
      else
        node->RotateRight();
      node = node->parent;
    } else if (balance > 1) {
      if (node->right->BalanceFactor() == -1)
        node->RotateRightLeft();
      else
        node->RotateLeft();
      node = node->parent;
    }
    if (!node->parent) return node;
    node = node->parent;
  }
}

void BTNode::ReplaceWith(BTNode* substitute) {
  BTNode* substituteParent = substitute->parent;
  // The substitute has one child at most: the right side's minimum has no left child, and a left
  // child without a sibling is a leaf while the tree is balanced. Of two children, the right one
  // would be lost here.
  BTNode* orphan = substitute->left ? substitute->left : substitute->right;
  // If the substitute is a direct child, this puts the orphan into this node's own slot, so the
  // links copied below cannot make the substitute its own child.
  ReplaceInParent(substituteParent, substitute, orphan, false);
  if (orphan) orphan->parent = substituteParent;
  for (BTNode* node = substituteParent; node && node != this; node = node->parent)
    if (!UpdateDepth(node)) break;

  substitute->left = left;
  substitute->right = right;
  if (left) left->parent = substitute;
  if (right) right->parent = substitute;
  left = nullptr;
  right = nullptr;
  substitute->parent = parent;
  ReplaceInParent(parent, this, substitute, false);
}

BTNode* BTNode::RemoveFromTree() {
  BTNode* substitute = right ? right->Minimum() : left;
  // Read now, because ReplaceWith changes the substitute's parent.
  BTNode* substituteParent = substitute ? substitute->parent : nullptr;
  BTNode* oldParent = parent;
  if (substitute) ReplaceWith(substitute);
  // Empties the slot of a removed leaf; after ReplaceWith the slot already holds the substitute
  // and nothing matches.
  ReplaceInParent(oldParent, this, nullptr, false);

  if (substitute) {
    UpdateDepth(substitute);
    // Runs even if the substitute's depth stayed the same, since the parent's depth was last
    // worked out from the removed node.
    UpdateDepthsUpward(substitute->parent);
  } else {
    UpdateDepthsUpward(oldParent);
  }

  // Start at the lowest node whose subtree may have shrunk: the substitute's old parent, the
  // substitute itself if that parent is being removed, or the old parent of a leaf. Removing 2
  // from 2 over 1 and 3 starts at 3. Removing a lone root returns null, the empty tree.
  BTNode* rebalanceFrom = oldParent;
  if (substituteParent && substituteParent != this)
    rebalanceFrom = substituteParent;
  else if (substitute)
    rebalanceFrom = substitute;
  return rebalanceFrom ? rebalanceFrom->Rebalance() : nullptr;
}

// Children go first because the node deletes itself, and its key is read before that. Links to
// this node are not cleared, so the caller must drop its root.
void BTNode::FreeSubtree(BinaryTree* tree) {
  if (left) left->FreeSubtree(tree);
  if (right) right->FreeSubtree(tree);
  if (tree->FreeKey) tree->FreeKey(reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
  com::oSystem_Delete(this);
}

// Appends to a string that must already be terminated and have room. For 2 over 1 and 3, inOrder
// adds "1 2 3 ", preOrder "2 1 3 " and postOrder "1 3 2 ".
void BTNode::PrintSubtree(char* output, TreePrintStyle tps) {
  if (tps == preOrder) strcatf(output, "%d ", static_cast<int>(key));
  if (left) left->PrintSubtree(output, tps);
  if (tps == inOrder) strcatf(output, "%d ", static_cast<int>(key));
  if (right) right->PrintSubtree(output, tps);
  if (tps == postOrder) strcatf(output, "%d ", static_cast<int>(key));
}

// Missing nodes still take their cells, so each level's cells line up under
// their parents; only the rightmost run of cells goes without a separator.
void BTNode::PrintLevel(const BTNode* node, char* output, int level, int spacing, bool last) {
  if (level == 0) {
    AppendCell(output, node);
    if (!last) AppendSpaces(output, spacing);
    return;
  }
  const BTNode* leftChild = node ? node->left : nullptr;
  const BTNode* rightChild = node ? node->right : nullptr;
  bool leftLast = node && last && !rightChild;
  PrintLevel(leftChild, output, level - 1, spacing, leftLast);
  PrintLevel(rightChild, output, level - 1, spacing, last);
}

// Goes on after a fault so that one call prints all it finds.
bool BTNode::CheckSubtree(BinaryTree* tree) {
  bool valid = true;
  for (BTNode* child : {left, right}) {
    if (!child) continue;
    if (child->parent != this) {
      printf("Parent not set properly at node %d\n", static_cast<int>(child->key));
      valid = false;
    }
    if (!child->CheckSubtree(tree)) valid = false;
  }

  int computedDepth = DepthProp();
  if (depth != computedDepth) {
    printf("Depth value at node %d (%d) doesn't match depth property (%d)\n",
           static_cast<int>(key), depth, computedDepth);
    valid = false;
  }
  int difference = ComputedHeightOfSlot(right) - ComputedHeightOfSlot(left);
  if (difference < -1 || difference > 1) {
    printf("Height difference is %d at node %d\n", difference, static_cast<int>(key));
    valid = false;
  }
  if (difference != BalanceFactor()) {
    printf("Height difference %d doesnt match balance-factor of %d at node \n", difference,
           BalanceFactor());
    valid = false;
  }

  // CompareKey may still be null before the first Add or Find; the fallback is not stored.
  auto compare = tree->CompareKey ? tree->CompareKey : BinaryTree::CompareInt;
  if (left && compare(tree, left->key, key) > 0) {
    printf("Node %d is *smaller* than left subtree %d\n", static_cast<int>(key),
           static_cast<int>(left->key));
    valid = false;
  }
  if (right && compare(tree, right->key, key) < 0) {
    printf("Node %d is *greater* than right subtree %d\n", static_cast<int>(key),
           static_cast<int>(right->key));
    valid = false;
  }
  return valid;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using ovrin::sys::BTNode;
using ovrin::sys::StringBTNode;

void RegisterModule_BTNode(Module* module) {
  ClassRegistration node =
      DeclareRecord<BTNode>(&ovrin::sys::class_BTNode, noHeadClass, "ovrin::sys::BTNode", module);
  node.Method("FindString", "ovrin::sys::BTNode FindString(char * key)",
              MethodThunk<&BTNode::FindString>::Call);
  node.Override("OnSerialize", BTNode::OnSerialize);
  node.Override("OnUnserialize", BTNode::OnUnserialize);
  AddDataMembers(node.cls, {
      OVRIN_MEMBER(BTNode, key, "uint"),
      OVRIN_MEMBER(BTNode, parent, "ovrin::sys::BTNode"),
      OVRIN_MEMBER(BTNode, left, "ovrin::sys::BTNode"),
      OVRIN_MEMBER(BTNode, right, "ovrin::sys::BTNode"),
      OVRIN_MEMBER(BTNode, depth, "int"),
  });
  // Worked out from links and depths on each read, with no setter given.
  AddProperties(node.cls, {
      {"prev", "ovrin::sys::BTNode", nullptr, MethodThunk<&BTNode::Prev>::Call, nullptr},
      {"next", "ovrin::sys::BTNode", nullptr, MethodThunk<&BTNode::Next>::Call, nullptr},
      {"minimum", "ovrin::sys::BTNode", nullptr, MethodThunk<&BTNode::Minimum>::Call, nullptr},
      {"maximum", "ovrin::sys::BTNode", nullptr, MethodThunk<&BTNode::Maximum>::Call, nullptr},
      {"count", "int", nullptr, MethodThunk<&BTNode::Count>::Call, nullptr},
      {"depthProp", "int", nullptr, MethodThunk<&BTNode::DepthProp>::Call, nullptr},
      {"balanceFactor", "int", nullptr, MethodThunk<&BTNode::BalanceFactor>::Call, nullptr,
       privateAccess},
  });

  // The same record with a string key; it is registered apart from BTNode so
  // that its key and links carry its own types.
  ClassRegistration stringNode = DeclareRecord<StringBTNode>(
      &ovrin::sys::class_StringBTNode, noHeadClass, "ovrin::sys::StringBTNode", module);
  stringNode.Override("OnSerialize", StringBTNode::OnSerialize);
  stringNode.Override("OnUnserialize", StringBTNode::OnUnserialize);
  AddDataMembers(stringNode.cls, {
      OVRIN_MEMBER(StringBTNode, key, "String"),
      OVRIN_MEMBER(StringBTNode, parent, "ovrin::sys::StringBTNode"),
      OVRIN_MEMBER(StringBTNode, left, "ovrin::sys::StringBTNode"),
      OVRIN_MEMBER(StringBTNode, right, "ovrin::sys::StringBTNode"),
      OVRIN_MEMBER(StringBTNode, depth, "int"),
  });
}

void UnregisterModule_BTNode(Module* module) {
  if (!BelongsToProgram(module)) return;
  ovrin::sys::class_BTNode = nullptr;
  ovrin::sys::class_StringBTNode = nullptr;
}
