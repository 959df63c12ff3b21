/*
 * Owns a tree's root, count and key callbacks, and hands the work on nodes to BTNode. Add and
 * Remove store the root that rebalancing returns, so nodes must be linked and unlinked through
 * them to keep root and count right. Nodes are the caller's own records, linked in place; Remove
 * only detaches one, while Delete and Free also release memory. A tree read from a stream is kept
 * only if its keys ascend, and its count is then taken from the nodes.
 */
#include "sys/BinaryTree.h"

#include <cstdint>
#include <cstring>

#include "com/dataTypes.h"
#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "sys/String.h"

namespace ovrin::sys {

namespace {

constexpr int cellWidth = 4;

const char* StringKey(uint key) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(key));
}

}  // namespace

// Compares instead of subtracting, since 3000000000 - 1 would turn negative as an int. The order
// is unsigned, so key 4294967295 sorts last although Print shows it as -1.
int BinaryTree::CompareInt(BinaryTree* tree, uint a, uint b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

// A null key gives -1 whichever side it is on, so it never counts as equal and Find cannot return
// its node.
int BinaryTree::CompareString(BinaryTree* tree, uint a, uint b) {
  const char* first = StringKey(a);
  const char* second = StringKey(b);
  return first && second ? strcmp(first, second) : -1;
}

void BinaryTree::FreeString(void* string) { com::oSystem_Delete(string); }

// On false, for a null node or a duplicate key, the node stays with the caller. The first node
// becomes the root as it stands, so its links and depth must already be zero. Adding 1, 2, 3 in
// turn gives node 1 a factor of 2, and the rotation makes 2 the root.
bool BinaryTree::Add(BTNode* node) {
  if (!node) return false;
  if (!CompareKey) CompareKey = CompareInt;
  if (root && !root->AddToSubtree(this, node)) return false;
  root = root ? node->Rebalance() : node;
  count++;
  return true;
}

// A node without a parent that is not the root is taken as already removed, so a second call does
// nothing; clearing the parent at the end makes this work. A node linked in another tree is not
// detected. Node and key are not freed.
void BinaryTree::Remove(BTNode* node) {
  if (!node || (!node->parent && node != root)) return;
  root = node->RemoveFromTree();
  count--;
  node->parent = nullptr;
}

// Unlike Free, this does not call FreeKey, so a key the node owns must be released by the caller.
void BinaryTree::Delete(BTNode* node) {
  if (!node) return;
  Remove(node);
  com::oSystem_Delete(node);
}

void BinaryTree::Free() {
  if (root) root->FreeSubtree(this);
  root = nullptr;
  count = 0;
}

void BinaryTree::OnSerialize(com::Class* treeClass, const BinaryTree* tree,
                             com::IOChannel* channel) {
  if (tree && channel) channel->Serialize(class_BTNode, tree->root);
}

namespace {

using KeyOrder = int (*)(BinaryTree* tree, uint a, uint b);

// Each key before the next both ways round: a key the order cannot place
// (a null text) is out of order too.
bool Ascends(BinaryTree* tree, KeyOrder order) {
  if (!tree->root) return true;
  BTNode* previous = tree->root->Minimum();
  // Comparing neighbours is enough, as the order carries over along the walk. Keys 1, 5, 3 fail at
  // 5 and 3, and equal keys fail as well.
  for (BTNode* node = previous->Next(); node; previous = node, node = node->Next())
    if (order(tree, previous->key, node->key) >= 0 || order(tree, node->key, previous->key) <= 0)
      return false;
  return true;
}

// Keys read out of order are not a tree that Find, Add or Remove could work
// on: such a stream reads as an empty tree, its nodes and keys freed.
void KeepIfOrdered(BinaryTree* tree, KeyOrder fallback, void (*freeKey)(void*)) {
  if (!Ascends(tree, tree->CompareKey ? tree->CompareKey : fallback)) {
    // Keys are freed with the routine for this stream's key type, whatever FreeKey the tree has
    // set.
    BinaryTree refused{tree->root, 0, nullptr, freeKey};
    refused.Free();
    tree->root = nullptr;
  }
  // The count is not part of the stream.
  tree->count = tree->root ? tree->root->Count() : 0;
}

}  // namespace

void BinaryTree::OnUnserialize(com::Class* treeClass, BinaryTree* tree, com::IOChannel* channel) {
  if (!tree || !channel) return;
  channel->Unserialize(class_BTNode, &tree->root);
  KeepIfOrdered(tree, CompareInt, nullptr);
}

void StringBinaryTree::OnSerialize(com::Class* treeClass, const StringBinaryTree* tree,
                                   com::IOChannel* channel) {
  if (tree && channel) channel->Serialize(class_StringBTNode, tree->root);
}

void StringBinaryTree::OnUnserialize(com::Class* treeClass, StringBinaryTree* tree,
                                     com::IOChannel* channel) {
  if (!tree || !channel) return;
  channel->Unserialize(class_StringBTNode, &tree->root);
  // CompareString is only the fallback for this test and is not stored. Set CompareKey before Find
  // or Add on a string tree, because a null one becomes CompareInt there.
  KeepIfOrdered(tree, CompareString, FreeString);
}

BTNode* BinaryTree::Find(uint key) {
  if (!CompareKey) CompareKey = CompareInt;
  return root ? root->FindKey(this, key) : nullptr;
}

BTNode* BinaryTree::FindAll(uint key) { return root ? root->SearchAll(key) : nullptr; }

BTNode* BinaryTree::FindString(const char* key) {
  return root ? root->FindString(key) : nullptr;
}

BTNode* BinaryTree::First() { return root ? root->Minimum() : nullptr; }

BTNode* BinaryTree::Last() { return root ? root->Maximum() : nullptr; }

bool BinaryTree::Check() { return root ? root->CheckSubtree(this) : true; }

char* BinaryTree::Print(char* output, TreePrintStyle tps) {
  if (!output) return nullptr;
  output[0] = '\0';
  if (!root) return output;
  switch (tps) {
    case inOrder:
    case postOrder:
    case preOrder:
      root->PrintSubtree(output, tps);
      break;
    case depthOrder:
      // Each level's cells and gaps halve in width as the levels go down.
      for (int level = 0; level <= root->depth; level++) {
        // With a root depth of 2 the gaps are 12, 4 and 0, and the rows start after 6, 2 and 0
        // spaces. The root's cell is then centred at column 8 of the 16 that the four bottom cells
        // fill.
        int spacing = (cellWidth << (root->depth - level)) - cellWidth;
        if (spacing / 2 > 0) strcatf(output, "%*s", spacing / 2, "");
        BTNode::PrintLevel(root, output, level, spacing, true);
        strcatf(output, "\n");
      }
      break;
  }
  return output;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using ovrin::sys::BinaryTree;
using ovrin::sys::StringBinaryTree;

namespace {

// The trees are strcatf's first users, so it is registered with them.
const FunctionDecl treeFunctions[] = {
    {"ovrin::sys::strcatf", "void ovrin::sys::strcatf(char * string, char * format, ...)",
     ovrin::sys::strcatf},
};

}  // namespace

void RegisterModule_BinaryTree(Module* module) {
  DeclareEnum("ovrin::sys::TreePrintStyle",
              {{"inOrder", ovrin::sys::inOrder},
               {"postOrder", ovrin::sys::postOrder},
               {"preOrder", ovrin::sys::preOrder},
               {"depthOrder", ovrin::sys::depthOrder}},
              module);

  ClassRegistration tree = DeclareRecord<BinaryTree>(structClass, "ovrin::sys::BinaryTree", module);
  tree.Method("Add", "bool Add(ovrin::sys::BTNode node)", MethodThunk<&BinaryTree::Add>::Call);
  tree.Method("Check", "bool Check()", MethodThunk<&BinaryTree::Check>::Call);
  // The registered signatures leave out the tree, which the functions take as their first
  // parameter.
  tree.Method("CompareInt", "int CompareInt(unsigned int a, unsigned int b)",
              BinaryTree::CompareInt);
  tree.Method("CompareString", "int CompareString(char * a, char * b)",
              BinaryTree::CompareString);
  tree.Method("Delete", "void Delete(ovrin::sys::BTNode node)",
              MethodThunk<&BinaryTree::Delete>::Call);
  tree.Method("Find", "ovrin::sys::BTNode Find(unsigned int key)",
              MethodThunk<&BinaryTree::Find>::Call);
  tree.Method("FindAll", "ovrin::sys::BTNode FindAll(unsigned int key)",
              MethodThunk<&BinaryTree::FindAll>::Call);
  tree.Method("FindString", "ovrin::sys::BTNode FindString(char * key)",
              MethodThunk<&BinaryTree::FindString>::Call);
  tree.Method("Free", "void Free()", MethodThunk<&BinaryTree::Free>::Call);
  tree.Method("FreeString", "void ::FreeString(char * string)", BinaryTree::FreeString);
  tree.Method("Print", "char * Print(char * output, ovrin::sys::TreePrintStyle tps)",
              MethodThunk<&BinaryTree::Print>::Call);
  tree.Method("Remove", "void Remove(ovrin::sys::BTNode node)",
              MethodThunk<&BinaryTree::Remove>::Call);
  tree.Override("OnSerialize", BinaryTree::OnSerialize);
  tree.Override("OnUnserialize", BinaryTree::OnUnserialize);
  AddDataMembers(tree.cls, {
      OVRIN_MEMBER(BinaryTree, root, "ovrin::sys::BTNode"),
      OVRIN_MEMBER(BinaryTree, count, "int"),
      OVRIN_MEMBER(BinaryTree, CompareKey, "int( *)(ovrin::sys::BinaryTree tree, uint a, uint b)"),
      OVRIN_MEMBER(BinaryTree, FreeKey, "void( *)(void * key)"),
  });
  AddProperties(tree.cls, {
      {"first", "ovrin::sys::BTNode", nullptr, MethodThunk<&BinaryTree::First>::Call, nullptr},
      {"last", "ovrin::sys::BTNode", nullptr, MethodThunk<&BinaryTree::Last>::Call, nullptr},
  });

  ClassRegistration stringTree = DeclareRecord<StringBinaryTree, BinaryTree>(
      structClass, "ovrin::sys::StringBinaryTree", module, "ovrin::sys::BinaryTree");
  // Only the stream form differs from BinaryTree: it names class_StringBTNode, so keys travel as
  // text instead of addresses.
  stringTree.Override("OnSerialize", StringBinaryTree::OnSerialize);
  stringTree.Override("OnUnserialize", StringBinaryTree::OnUnserialize);
  RegisterFunctions(module, treeFunctions);
}

// The registration keeps no globals to clear.
void UnregisterModule_BinaryTree(Module* module) {}
