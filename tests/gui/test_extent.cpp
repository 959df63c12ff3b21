// Regions as box lists: the results the algebra promises box by box and in
// order, and a randomised comparison of every operation with a per-pixel mask.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gui/Extent.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin;
using namespace ovrin::gui;
using sys::Box;

// Found by argument lookup from the comparisons of box vectors.
namespace ovrin::sys {
// Compares the four edges as they stand, so two different inverted boxes are unequal although both
// are empty.
bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "{" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "}";
}
}  // namespace ovrin::sys

namespace {

// Copies the boxes in list order, so comparing the result with a vector checks the order as well
// as the area.
std::vector<Box> Boxes(const Extent& region) {
  std::vector<Box> boxes;
  for (BoxItem* item = region.First(); item; item = static_cast<BoxItem*>(item->next))
    boxes.push_back(item->box);
  return boxes;
}

// A region owned by a test, emptied when it goes.
struct Region : Extent {
  // A new region is first set to the empty state with Clear. Emptying, which frees the boxes, is
  // left to the destructor.
  Region() { Clear(); }
  // Uses AddBox and not UnionBox, so neighbouring boxes stay separate and a test can set up
  // exactly the list it wants.
  Region(std::initializer_list<Box> boxes) : Region() {
    for (const Box& box : boxes) AddBox(&box);
  }
  ~Region() { Empty(); }
  // A copied region would share the same list items, and both destructors would then free them.
  // Tests use Copy instead.
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
};

class ExtentTest : public test::RuntimeFixture {
 protected:
  // Scratch lists lent to the operations. Each operation has to give them back empty, since the
  // next one uses them again.
  Region temp, temp2, temp3;
};

// The edges of a box are inclusive: {0, 0, 9, 9} covers ten columns, and a box starting at column
// 10 touches it without overlapping.
struct UnionCase {
  const char* what;
  std::vector<Box> region;
  Box added;
  std::vector<Box> expected;
};

// In the containing case the added box swallows the boxes at 2 and 5, {0, 8, 9, 12} is cut to {0,
// 10, 9, 12}, and that remainder joins the added box as {0, 0, 9, 12}.
TEST_F(ExtentTest, UnionBoxGivesThePartsResultsInOrder) {
  const UnionCase cases[] = {
      {"neighbouring columns extend the box", {{0, 0, 9, 9}}, {10, 0, 19, 9}, {{0, 0, 19, 9}}},
      {"neighbouring rows extend the box", {{0, 0, 9, 9}}, {0, 10, 9, 19}, {{0, 0, 9, 19}}},
      {"a box inside one box changes nothing, even touching another",
       {{0, 0, 9, 9}, {10, 0, 19, 9}},
       {2, 2, 9, 5},
       {{0, 0, 9, 9}, {10, 0, 19, 9}}},
      {"a box containing boxes deletes them, then cuts the rest",
       {{2, 2, 3, 3}, {0, 8, 9, 12}, {5, 5, 6, 6}},
       {0, 0, 9, 9},
       {{0, 0, 9, 12}}},
      {"an inverted box is never appended", {{0, 0, 9, 9}}, {30, 0, 20, 9}, {{0, 0, 9, 9}}},
      {"an upside-down box is never appended", {{0, 0, 9, 9}}, {30, 9, 40, 0}, {{0, 0, 9, 9}}},
      {"a one-column box beside a one-column box", {{5, 0, 5, 9}}, {6, 0, 6, 9}, {{5, 0, 6, 9}}},
      {"a one-row box below a one-row box", {{0, 5, 9, 5}}, {0, 6, 9, 6}, {{0, 5, 9, 6}}},
      {"an inverted box inside a box leaves it whole", {{0, 0, 9, 9}}, {6, 2, 3, 7}, {{0, 0, 9, 9}}},
      {"a disjoint box is appended", {{0, 0, 9, 9}}, {20, 20, 29, 29}, {{0, 0, 9, 9}, {20, 20, 29, 29}}},
  };
  for (const UnionCase& c : cases) {
    Region region;
    for (const Box& box : c.region) region.AddBox(&box);
    region.UnionBox(&c.added, &temp);
    EXPECT_EQ(Boxes(region), c.expected) << c.what;
    EXPECT_EQ(temp.count, 0) << c.what;
  }
}

// The top and bottom pieces keep the full width, while the left and right ones cover only the rows
// of the hole. The areas are 100, 100, 50 and 50, which is the 400 of the box less the 100 of the
// hole.
TEST_F(ExtentTest, ExcludeBoxCutsTopBottomLeftRightInThatOrder) {
  Region region{{0, 0, 19, 19}};
  Box hole{5, 5, 14, 14};
  region.ExcludeBox(&hole, &temp);
  EXPECT_EQ(Boxes(region),
            (std::vector<Box>{{0, 0, 19, 4}, {0, 15, 19, 19}, {0, 5, 4, 14}, {15, 5, 19, 14}}));
  EXPECT_EQ(temp.count, 0);
}

// The cut box spans columns 20 to 29 and misses the region, yet its rows 3 to 6 still split it in
// three. The pieces hold 30, 30 and 40 pixels, so the area remains 100.
TEST_F(ExtentTest, ExcludeBoxSharingRowsButNotColumnsKeepsTheSameArea) {
  Region region{{0, 0, 9, 9}};
  Box beside{20, 3, 29, 6};
  region.ExcludeBox(&beside, &temp);
  EXPECT_EQ(Boxes(region), (std::vector<Box>{{0, 0, 9, 2}, {0, 7, 9, 9}, {0, 3, 9, 6}}));
}

// Covers a box inverted in its columns, one inverted in its rows, and the library's own empty box.
// The region must not even be split, so the lists are compared and not just the areas.
TEST_F(ExtentTest, ExcludingAnEmptyBoxChangesNothing) {
  for (Box empty : {Box{6, 2, 3, 7}, Box{2, 6, 7, 3}, Box::Empty()}) {
    Region region{{0, 0, 9, 9}, {20, 0, 29, 9}};
    region.ExcludeBox(&empty, &temp);
    EXPECT_EQ(Boxes(region), (std::vector<Box>{{0, 0, 9, 9}, {20, 0, 29, 9}})) << empty;
  }
}

TEST_F(ExtentTest, IntersectionsAndOffsets) {
  Region region{{0, 0, 9, 9}, {20, 0, 29, 9}};
  Box far{100, 100, 110, 110};
  region.IntersectBox(&far);
  EXPECT_TRUE(Boxes(region).empty());

  Region kept{{0, 0, 9, 9}}, none;
  kept.Intersection(&none, &temp, &temp2, &temp3);
  EXPECT_TRUE(Boxes(kept).empty());

  Region moved{{0, 0, 9, 9}, {5, 20, 6, 21}};
  // Both edges move by the same amount: 0 and 9 become -10 and -1 across, and -25 and -16 down.
  // Negative coordinates are allowed.
  moved.Offset(-10, -25);
  EXPECT_EQ(Boxes(moved), (std::vector<Box>{{-10, -25, -1, -16}, {-5, -5, -4, -4}}));
}

// ---- Against a per-pixel mask ----

constexpr int planeSize = 24;

// The reference model: one flag for each pixel, where set operations are trivial. It shows area
// only, so overlapping or oddly split boxes look the same as tidy ones.
struct Mask {
  bool pixels[planeSize][planeSize] = {};

  // Clips to the plane, so a box reaching outside it cannot write past the array. Both end edges
  // are painted.
  void Paint(const Box& b, bool on) {
    for (int y = std::max(b.top, 0); y <= std::min(b.bottom, planeSize - 1); y++)
      for (int x = std::max(b.left, 0); x <= std::min(b.right, planeSize - 1); x++)
        pixels[y][x] = on;
  }
  static Mask Of(const Extent& region) {
    Mask mask;
    for (const Box& b : Boxes(region)) mask.Paint(b, true);
    return mask;
  }
  bool operator==(const Mask& other) const {
    return memcmp(pixels, other.pixels, sizeof pixels) == 0;
  }
};

// Tests each pair once. The comparisons include equality because edges are inclusive: a right edge
// of 9 and a left edge of 9 share column 9.
bool Disjoint(const Extent& region) {
  std::vector<Box> boxes = Boxes(region);
  for (size_t i = 0; i < boxes.size(); i++)
    for (size_t j = i + 1; j < boxes.size(); j++) {
      const Box& a = boxes[i];
      const Box& b = boxes[j];
      if (a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom)
        return false;
    }
  return true;
}

// A box of one row or one column passes, because equal edges still cover a pixel.
bool AllNonEmpty(const Extent& region) {
  for (const Box& b : Boxes(region))
    if (b.right < b.left || b.bottom < b.top) return false;
  return true;
}

// The coordinates are sorted, so the box is never inverted and holds at least one pixel of the
// plane.
Box RandomBox(std::mt19937& random) {
  std::uniform_int_distribution<int> coordinate(0, planeSize - 1);
  int x1 = coordinate(random), x2 = coordinate(random);
  int y1 = coordinate(random), y2 = coordinate(random);
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// Builds a random region with UnionBox and the same area in a mask.
void RandomRegion(std::mt19937& random, Extent* region, Mask* mask, Extent* temp) {
  // Zero is a possible count, so empty regions take part in the comparison too.
  int count = std::uniform_int_distribution<int>(0, 6)(random);
  for (int i = 0; i < count; i++) {
    Box box = RandomBox(random);
    region->UnionBox(&box, temp);
    mask->Paint(box, true);
  }
}

TEST_F(ExtentTest, EveryOperationMatchesAPixelMaskAndKeepsBoxesDisjoint) {
  // The fixed seed makes the run repeatable, so the round number in a failure message leads back
  // to the same boxes.
  std::mt19937 random(20261227);
  for (int round = 0; round < 400; round++) {
    Region a, b;
    Mask maskA, maskB;
    RandomRegion(random, &a, &maskA, &temp);
    RandomRegion(random, &b, &maskB, &temp);
    ASSERT_TRUE(Mask::Of(a) == maskA) << "UnionBox, round " << round;
    ASSERT_TRUE(Disjoint(a)) << "UnionBox, round " << round;

    Box box = RandomBox(random);
    Mask expected;

    Region excluded;
    // Each operation works on a fresh copy, which leaves `a` matching maskA for the rest of the
    // round.
    excluded.Copy(&a);
    excluded.ExcludeBox(&box, &temp);
    expected = maskA;
    expected.Paint(box, false);
    ASSERT_TRUE(Mask::Of(excluded) == expected) << "ExcludeBox, round " << round;
    // The mask cannot show overlaps or inverted leftovers of a cut, so these are checked
    // separately.
    ASSERT_TRUE(Disjoint(excluded) && AllNonEmpty(excluded)) << "ExcludeBox, round " << round;

    Region clipped;
    clipped.Copy(&a);
    clipped.IntersectBox(&box);
    Mask boxMask;
    boxMask.Paint(box, true);
    for (int y = 0; y < planeSize; y++)
      for (int x = 0; x < planeSize; x++)
        expected.pixels[y][x] = maskA.pixels[y][x] && boxMask.pixels[y][x];
    ASSERT_TRUE(Mask::Of(clipped) == expected) << "IntersectBox, round " << round;

    Region joined;
    joined.Copy(&a);
    joined.Union(&b, &temp);
    for (int y = 0; y < planeSize; y++)
      for (int x = 0; x < planeSize; x++)
        expected.pixels[y][x] = maskA.pixels[y][x] || maskB.pixels[y][x];
    ASSERT_TRUE(Mask::Of(joined) == expected) << "Union, round " << round;
    ASSERT_TRUE(Disjoint(joined)) << "Union, round " << round;

    Region common;
    common.Copy(&a);
    common.Intersection(&b, &temp, &temp2, &temp3);
    for (int y = 0; y < planeSize; y++)
      for (int x = 0; x < planeSize; x++)
        expected.pixels[y][x] = maskA.pixels[y][x] && maskB.pixels[y][x];
    ASSERT_TRUE(Mask::Of(common) == expected) << "Intersection, round " << round;
    ASSERT_TRUE(Disjoint(common)) << "Intersection, round " << round;

    Region rest;
    rest.Copy(&a);
    rest.Exclusion(&b, &temp);
    for (int y = 0; y < planeSize; y++)
      for (int x = 0; x < planeSize; x++)
        expected.pixels[y][x] = maskA.pixels[y][x] && !maskB.pixels[y][x];
    ASSERT_TRUE(Mask::Of(rest) == expected) << "Exclusion, round " << round;
    ASSERT_TRUE(Disjoint(rest)) << "Exclusion, round " << round;

    // One sum covers the three lists, since a count left in one of them is enough to fail.
    ASSERT_EQ(temp.count + temp2.count + temp3.count, 0) << "scratch lists left empty";
  }
}

TEST_F(ExtentTest, EmptyingFreesEveryBox) {
  // The count is taken before the inner block and compared after it, when the region's destructor
  // has run. `temp` outlives the block, so boxes left behind in it would show up as well.
  uint before = BlocksInUse();
  {
    Region region{{0, 0, 9, 9}};
    Box box{5, 5, 30, 30};
    region.UnionBox(&box, &temp);
    region.ExcludeBox(&box, &temp);
  }
  EXPECT_EQ(BlocksInUse(), before);
}

}  // namespace
