/*
 * Drives a self-balancing binary tree with hand-built nodes whose keys are unsigned integers or
 * the addresses of strings. A node belongs to the tree once Add accepts it; one that Add refuses
 * or Remove takes out goes back to the test, which releases it. VerifyTree is the shared
 * yardstick: it walks the links itself, then steps through the nodes in key order and returns the
 * keys for comparison. The random runs keep a std::set beside the tree and compare the two after
 * each step, while other tests pin exact shapes, printed layouts and the text Check prints.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "com/memory.h"
#include "sys/BinaryTree.h"
#include "tests/support/runtime_fixture.h"

using ovrin::uint;
using ovrin::test::BlocksInUse;
using ovrin::com::oSystem_Delete;
using ovrin::com::oSystem_New;
using ovrin::com::oSystem_New0;
using ovrin::sys::BinaryTree;
using ovrin::sys::BTNode;
using ovrin::sys::StringBinaryTree;
using ovrin::sys::TreePrintStyle;

namespace {


// The block comes zeroed, so links are null and depth is 0, which is already right for a leaf. The
// caller owns the node until Add returns true.
BTNode* NewNode(uint key) {
  auto* node = static_cast<BTNode*>(oSystem_New0(sizeof(BTNode)));
  node->key = key;
  return node;
}

// A string key is its address squeezed into a uint, so StringOf gives back the same pointer only
// where addresses fit that type.
uint KeyOf(const char* string) { return static_cast<uint>(reinterpret_cast<uintptr_t>(string)); }
const char* StringOf(uint key) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(key));
}

char* NewString(const std::string& text) {
  auto* copy = static_cast<char*>(oSystem_New(static_cast<uint>(text.size() + 1)));
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Checks, independently of BinaryTree::Check, the parent links, stored
// depths and balance of a subtree; returns its height.
int VerifySubtree(const BTNode* node, const BTNode* parent, int* nodes) {
  // Height -1 for an empty subtree makes a leaf come out as max(-1 + 1, -1 + 1) = 0, the depth a
  // new node starts with.
  if (!node) return -1;
  ++*nodes;
  EXPECT_EQ(node->parent, parent) << "parent link of node " << node->key;
  int leftHeight = VerifySubtree(node->left, node, nodes) + 1;
  int rightHeight = VerifySubtree(node->right, node, nodes) + 1;
  int height = std::max(leftHeight, rightHeight);
  EXPECT_EQ(node->depth, height) << "depth of node " << node->key;
  EXPECT_LE(std::abs(rightHeight - leftHeight), 1) << "balance at node " << node->key;
  return height;
}

// Every invariant of a tree, plus the in-order keys through First and Next.
std::vector<uint> VerifyTree(BinaryTree& tree) {
  int nodes = 0;
  if (tree.root) {
    EXPECT_EQ(tree.root->parent, nullptr);
  }
  VerifySubtree(tree.root, nullptr, &nodes);
  EXPECT_EQ(nodes, tree.count);
  std::vector<uint> keys;
  BTNode* previous = nullptr;
  for (BTNode* node = tree.First(); node; node = node->Next()) {
    EXPECT_EQ(node->Prev(), previous);
    if (previous) {
      EXPECT_LT(tree.CompareKey(&tree, previous->key, node->key), 0);
    }
    keys.push_back(node->key);
    previous = node;
  }
  EXPECT_EQ(previous, tree.Last());
  EXPECT_EQ(static_cast<int>(keys.size()), tree.count);
  return keys;
}

std::string CheckOutput(BinaryTree& tree, bool* result) {
  testing::internal::CaptureStdout();
  *result = tree.Check();
  // Text still held by stdio must reach the captured stream before the capture ends.
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

class IntTree : public ::testing::Test {
 protected:
  void TearDown() override { tree.Free(); }

  // Insertion order decides the shape: 4, 2, 6, 1, 3, 5, 7 fills three levels without a rotation.
  // A failed ASSERT here leaves this helper, not the calling test.
  void AddAll(std::initializer_list<uint> keys) {
    for (uint key : keys) ASSERT_TRUE(tree.Add(NewNode(key))) << key;
  }

  std::string Print(TreePrintStyle style) {
    char output[1024];
    EXPECT_EQ(tree.Print(output, style), output);
    return output;
  }

  BinaryTree tree{};
};

// 1, 2, 3 leans right in a line, so one rotation at 1 lifts 2. With 3, 1, 2 the heavy child leans
// the other way: 2 first rises over 1, then over 3.
TEST_F(IntTree, AscendingKeysRotateOnceAndZigZagKeysRotateTwice) {
  for (auto keys : {std::vector<uint>{1, 2, 3}, std::vector<uint>{3, 1, 2}}) {
    tree.Free();
    for (uint key : keys) ASSERT_TRUE(tree.Add(NewNode(key)));
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->key, 2u);
    ASSERT_NE(tree.root->left, nullptr);
    ASSERT_NE(tree.root->right, nullptr);
    EXPECT_EQ(tree.root->left->key, 1u);
    EXPECT_EQ(tree.root->right->key, 3u);
    EXPECT_EQ(tree.root->depth, 1);
    VerifyTree(tree);
  }
}

// Read as signed, 0xFFFFFFFF would be -1 and come first; being Last shows the unsigned order. A
// refused duplicate keeps its null parent and zero depth, and stays with the test to release.
TEST_F(IntTree, AddDefaultsToUnsignedComparisonAndRefusesEqualKeys) {
  AddAll({5, 0xFFFFFFFFu, 1});
  EXPECT_EQ(tree.CompareKey, BinaryTree::CompareInt);
  EXPECT_EQ(tree.Last()->key, 0xFFFFFFFFu);

  BTNode* duplicate = NewNode(5);
  EXPECT_FALSE(tree.Add(duplicate));
  EXPECT_EQ(tree.count, 3);
  EXPECT_EQ(duplicate->parent, nullptr);
  EXPECT_EQ(duplicate->depth, 0);
  EXPECT_FALSE(tree.Add(nullptr));
  oSystem_Delete(duplicate);
  VerifyTree(tree);
}

TEST_F(IntTree, AscendingFillOfAHundredKeysIsConsistent) {
  for (uint key = 1; key <= 100; key++) ASSERT_TRUE(tree.Add(NewNode(key)));
  bool result = false;
  EXPECT_EQ(CheckOutput(tree, &result), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(tree.First()->key, 1u);
  EXPECT_EQ(tree.Last()->key, 100u);
  std::vector<uint> keys = VerifyTree(tree);
  for (uint key = 1; key <= 100; key++) EXPECT_EQ(keys[key - 1], key);
  EXPECT_EQ(tree.root->Count(), 100);
  EXPECT_EQ(tree.root->DepthProp(), tree.root->depth);
  EXPECT_EQ(tree.Find(37)->key, 37u);
  EXPECT_EQ(tree.Find(101), nullptr);
  EXPECT_EQ(tree.FindAll(64)->key, 64u);
  EXPECT_EQ(tree.FindAll(0), nullptr);
}

TEST_F(IntTree, EmptyTreeAnswersNothing) {
  EXPECT_EQ(tree.Find(1), nullptr);
  EXPECT_EQ(tree.CompareKey, BinaryTree::CompareInt);
  EXPECT_EQ(tree.FindAll(1), nullptr);
  EXPECT_EQ(tree.FindString("a"), nullptr);
  EXPECT_EQ(tree.First(), nullptr);
  EXPECT_EQ(tree.Last(), nullptr);
  EXPECT_TRUE(tree.Check());
  EXPECT_EQ(Print(ovrin::sys::inOrder), "");
  EXPECT_EQ(Print(ovrin::sys::depthOrder), "");
}

TEST_F(IntTree, RemovingTheOnlyNodeEmptiesTheTree) {
  BTNode* node = NewNode(7);
  tree.Add(node);
  tree.Remove(node);
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.count, 0);
  oSystem_Delete(node);
}

// The successor is the smallest key of the right subtree. Taking out 4 lifts 5, leaving 6 with
// just 7; taking out 2 lifts 3, which keeps 1 as its left child.
TEST_F(IntTree, RemovingANodeWithTwoChildrenPutsItsSuccessorInItsPlace) {
  AddAll({4, 2, 6, 1, 3, 5, 7});
  BTNode* root = tree.root;
  tree.Remove(root);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->left, nullptr);
  EXPECT_EQ(root->right, nullptr);
  oSystem_Delete(root);
  EXPECT_EQ(tree.root->key, 5u);
  EXPECT_EQ(tree.root->left->key, 2u);
  EXPECT_EQ(tree.root->right->key, 6u);

  BTNode* two = tree.Find(2);
  // Delete unlinks the node and releases it too, so two must not be used afterwards; Remove above
  // left the release to the test.
  tree.Delete(two);
  EXPECT_EQ(tree.root->left->key, 3u);
  EXPECT_EQ(tree.root->left->left->key, 1u);
  EXPECT_EQ(VerifyTree(tree), (std::vector<uint>{1, 3, 5, 6, 7}));
}

// The stranger has the key of a real node, so the count would drop if Remove went by key instead
// of by the node itself.
TEST_F(IntTree, RemovingANodeThatIsInNoTreeDoesNothing) {
  AddAll({1, 2, 3});
  BTNode* stranger = NewNode(2);
  tree.Remove(stranger);
  tree.Remove(nullptr);
  EXPECT_EQ(tree.count, 3);
  VerifyTree(tree);
  oSystem_Delete(stranger);
}

// A fixed pseudo-random sequence, so a failure repeats.
struct Sequence {
  uint state;
  // The multiplication wraps in unsigned arithmetic, and the shift drops the low bits, which
  // repeat soonest. From state 0 the new state is 12345, and 12345 >> 8 is 48, so a bound of 10
  // gives 8. The bound must not be zero.
  uint Next(uint bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  }
};

TEST_F(IntTree, RandomInsertsAndDeletesKeepEveryInvariant) {
  uint before = BlocksInUse();
  Sequence random{2024};
  std::set<uint> present;
  for (int step = 0; step < 3000; step++) {
    uint key = random.Next(400);
    if (random.Next(3) != 0) {
      BTNode* node = NewNode(key);
      bool added = tree.Add(node);
      EXPECT_EQ(added, present.insert(key).second);
      if (!added) oSystem_Delete(node);
    } else if (BTNode* node = tree.Find(key)) {
      tree.Delete(node);
      present.erase(key);
    } else {
      EXPECT_EQ(present.count(key), 0u);
    }
    std::vector<uint> keys = VerifyTree(tree);
    ASSERT_EQ(keys, std::vector<uint>(present.begin(), present.end())) << "step " << step;
  }
  bool result = false;
  EXPECT_EQ(CheckOutput(tree, &result), "");
  EXPECT_TRUE(result);
  tree.Free();
  EXPECT_EQ(tree.root, nullptr);
  EXPECT_EQ(tree.count, 0);
  EXPECT_EQ(BlocksInUse(), before);
}

// Below 6 lie 5 on the left and 7 with 8 on the right: four nodes, depth 2, and a balance of 1 - 0
// = 1 from the children's depths.
TEST_F(IntTree, NodePropertiesFollowTheShape) {
  AddAll({4, 2, 6, 1, 3, 5, 7, 8});
  BTNode* six = tree.Find(6);
  EXPECT_EQ(six->Count(), 4);
  EXPECT_EQ(six->DepthProp(), 2);
  EXPECT_EQ(six->BalanceFactor(), 1);
  EXPECT_EQ(six->Minimum()->key, 5u);
  EXPECT_EQ(six->Maximum()->key, 8u);
  EXPECT_EQ(tree.Find(3)->Next()->key, 4u);
  EXPECT_EQ(tree.Find(5)->Prev()->key, 4u);
  EXPECT_EQ(tree.Find(8)->Next(), nullptr);
  EXPECT_EQ(tree.Find(1)->Prev(), nullptr);
}

TEST_F(IntTree, PrintWritesEachTraversal) {
  AddAll({1, 2, 3});
  EXPECT_EQ(Print(ovrin::sys::inOrder), "1 2 3 ");
  EXPECT_EQ(Print(ovrin::sys::preOrder), "2 1 3 ");
  EXPECT_EQ(Print(ovrin::sys::postOrder), "1 3 2 ");
  EXPECT_EQ(Print(static_cast<TreePrintStyle>(4)), "");
  EXPECT_EQ(Print(static_cast<TreePrintStyle>(-1)), "");
  EXPECT_EQ(tree.Print(nullptr, ovrin::sys::inOrder), nullptr);
}

TEST_F(IntTree, PrintOfKeysAboveTheSignedRangeShowsThemNegative) {
  AddAll({0xFFFFFFFFu});
  EXPECT_EQ(Print(ovrin::sys::inOrder), "-1 ");
}

// A parent sits midway between its children's columns: for 2, 1, 3 the root is in column 3 counted
// from 0, with 1 and 3 in columns 1 and 5. Missing nodes leave blank cells. The keys go in level
// by level, so no case rotates.
TEST_F(IntTree, DepthOrderPrintLaysTheLevelsOut) {
  struct Case {
    std::vector<uint> keys;
    const char* expected;
  };
  const Case cases[] = {
      {{12345}, "12345\n"},
      {{2, 1, 3}, "   2  \n 1   3  \n"},
      {{2, 1}, "   2  \n 1      \n"},
      {{4, 2, 6, 1, 3, 5, 7}, "       4  \n   2       6  \n 1   3   5   7  \n"},
      {{2, 1, 3, 4}, "       2  \n   1       3  \n             4  \n"},
      // 9 is the last cell of its line though it is a left child.
      {{8, 4, 10, 2, 6, 9, 1, 3, 5, 7},
       "               8  \n"
       "       4               10 \n"
       "   2       6       9      \n"
       " 1   3   5   7                  \n"},
  };
  for (const Case& c : cases) {
    tree.Free();
    for (uint key : c.keys) tree.Add(NewNode(key));
    EXPECT_EQ(Print(ovrin::sys::depthOrder), c.expected);
  }
}

TEST_F(IntTree, CheckReportsEachKindOfDamage) {
  struct Case {
    void (*damage)(BinaryTree& tree);
    const char* expected;
  };
  // The third case prints two lines because balance comes from stored depths: 0 - 1 = -1 at the
  // root, against a measured difference of 0 - 0 = 0.
  const Case cases[] = {
      {[](BinaryTree& t) { t.root->left->parent = nullptr; },
       "Parent not set properly at node 1\n"},
      {[](BinaryTree& t) { t.root->depth = 5; },
       "Depth value at node 2 (5) doesn't match depth property (1)\n"},
      {[](BinaryTree& t) { t.root->left->depth = 1; },
       "Depth value at node 1 (1) doesn't match depth property (0)\n"
       "Height difference 0 doesnt match balance-factor of -1 at node \n"},
      {[](BinaryTree& t) { std::swap(t.root->key, t.root->left->key); },
       "Node 1 is *smaller* than left subtree 2\n"},
      {[](BinaryTree& t) { std::swap(t.root->key, t.root->right->key); },
       "Node 3 is *greater* than right subtree 2\n"},
      {[](BinaryTree& t) {
         // Builds the chain 1, 2, 3 down the right side with correct parents, order and stored
         // depths, so that the height difference is the sole complaint.
         BTNode* two = t.root;
         BTNode* one = two->left;
         BTNode* three = two->right;
         t.root = one;
         one->parent = nullptr;
         one->right = two;
         one->depth = 2;
         two->parent = one;
         two->left = nullptr;
         two->right = three;
       },
       "Height difference is 2 at node 1\n"},
  };
  for (const Case& c : cases) {
    tree.Free();
    AddAll({1, 2, 3});
    c.damage(tree);
    bool result = true;
    EXPECT_EQ(CheckOutput(tree, &result), c.expected);
    EXPECT_FALSE(result);
  }
}

TEST(BinaryTreeCompare, IntegersCompareUnsignedAndNullStringsOrderFirst) {
  EXPECT_EQ(BinaryTree::CompareInt(nullptr, 0xFFFFFFFFu, 1), 1);
  EXPECT_EQ(BinaryTree::CompareInt(nullptr, 1, 2), -1);
  EXPECT_EQ(BinaryTree::CompareInt(nullptr, 9, 9), 0);
  EXPECT_LT(BinaryTree::CompareString(nullptr, KeyOf("a"), KeyOf("b")), 0);
  EXPECT_EQ(BinaryTree::CompareString(nullptr, KeyOf("a"), KeyOf("a")), 0);
  // A null string on either side gives -1, and so do two nulls; null therefore never counts as
  // equal to a key.
  EXPECT_EQ(BinaryTree::CompareString(nullptr, 0, KeyOf("a")), -1);
  EXPECT_EQ(BinaryTree::CompareString(nullptr, KeyOf("a"), 0), -1);
  EXPECT_EQ(BinaryTree::CompareString(nullptr, 0, 0), -1);
}

class StringTree : public ::testing::Test {
 protected:
  // Must happen before the first Add, which would otherwise settle on CompareInt and order the
  // strings by address.
  void SetUp() override {
    tree.CompareKey = BinaryTree::CompareString;
    tree.FreeKey = BinaryTree::FreeString;
  }
  void TearDown() override { tree.Free(); }

  // The node owns a private copy of the text. When Add refuses a duplicate, the copy goes before
  // the node, as the node holds the only pointer to it.
  BTNode* AddString(const std::string& text) {
    BTNode* node = NewNode(KeyOf(NewString(text)));
    if (tree.Add(node)) return node;
    oSystem_Delete(const_cast<char*>(StringOf(node->key)));
    oSystem_Delete(node);
    return nullptr;
  }

  StringBinaryTree tree{};
};

TEST_F(StringTree, RandomInsertsAndDeletesKeepEveryInvariantAndFreeReleasesTheKeys) {
  uint before = BlocksInUse();
  Sequence random{77};
  std::set<std::string> present;
  for (int step = 0; step < 2000; step++) {
    char text[16];
    snprintf(text, sizeof(text), "k%u", random.Next(300));
    if (random.Next(3) != 0) {
      EXPECT_EQ(AddString(text) != nullptr, present.insert(text).second);
    } else if (BTNode* node = tree.FindString(text)) {
      // Delete releases the node but not its key, so the address is saved first and the string
      // released separately.
      const char* key = StringOf(node->key);
      tree.Delete(node);
      oSystem_Delete(const_cast<char*>(key));
      present.erase(text);
    }
    std::vector<std::string> keys;
    for (uint key : VerifyTree(tree)) keys.emplace_back(StringOf(key));
    ASSERT_EQ(keys, std::vector<std::string>(present.begin(), present.end())) << "step " << step;
  }
  bool result = false;
  EXPECT_EQ(CheckOutput(tree, &result), "");
  EXPECT_TRUE(result);
  tree.Free();
  EXPECT_EQ(tree.CompareKey, BinaryTree::CompareString);
  EXPECT_EQ(tree.FreeKey, BinaryTree::FreeString);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST_F(StringTree, LookUpsByTextByAddressAndFromASubtree) {
  for (const char* text : {"m", "f", "t", "a", "h", "p", "x"}) AddString(text);
  BTNode* h = tree.FindString("h");
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(StringOf(h->key), "h");
  // Find compares text, so a different copy of h matches; FindAll looks for the stored address
  // itself and matches just the node's own key.
  EXPECT_EQ(tree.Find(KeyOf("h")), h);
  EXPECT_EQ(tree.FindAll(h->key), h);
  EXPECT_EQ(tree.FindAll(KeyOf("h")), nullptr);
  EXPECT_EQ(tree.FindString("g"), nullptr);
  EXPECT_EQ(tree.FindString(nullptr), nullptr);

  // A node's FindString covers its own subtree: f holds a and h, while t hangs from the right of
  // the root m.
  BTNode* f = tree.FindString("f");
  EXPECT_EQ(f->FindString("a"), tree.FindString("a"));
  EXPECT_EQ(f->FindString("t"), nullptr);
  EXPECT_EQ(AddString("p"), nullptr);
  EXPECT_EQ(tree.count, 7);
}

}  // namespace
