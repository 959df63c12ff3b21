/*
 * Exercises an intrusive doubly linked list, whose links sit inside the items at a byte offset
 * held by the list, both in its open form and as a ring. Content checks go through Walk, which
 * verifies back links, ends, closure and count before it hands the items back, so comparing an
 * order also proves the structure. The parameterised fixture runs its tests once per form on
 * entries numbered from 0. Tests that let the list free its items compare the number of blocks in
 * use before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "com/memory.h"
#include "sys/List.h"
#include "tests/support/runtime_fixture.h"

using ovrin::uint;
using ovrin::test::BlocksInUse;
using ovrin::com::oSystem_Delete;
using ovrin::com::oSystem_New0;
using ovrin::sys::Item;
using ovrin::sys::Link;
using ovrin::sys::List;
using ovrin::sys::NamedItem;
using ovrin::sys::NamedLink;

namespace {

// A record that keeps its link record away from offset 0, as many owners do.
struct Entry {
  int value;
  int order;
  NamedLink link;
};

// Two 4-byte ints come first, so this is 8; list code that ignored the offset would write its
// links over value and order.
constexpr uint entryOffset = offsetof(Entry, link);

// Items travel as pointers to the start of the owning record, so the byte offset has to be added
// to reach the links. Walk also sends NamedItem and Payload items through here, which works only
// while their records begin with the same prev and next as NamedLink; nothing past those two may
// be read this way.
NamedLink* LinkOf(const List& list, void* item) {
  return reinterpret_cast<NamedLink*>(static_cast<char*>(item) + list.offset);
}

void* NextOf(const List& list, void* item) { return LinkOf(list, item)->next; }
void* PrevOf(const List& list, void* item) { return LinkOf(list, item)->prev; }

// The items from first to last, after checking every back link, both ends,
// the ring closure and the count.
std::vector<void*> Walk(const List& list) {
  std::vector<void*> items;
  // An empty list returns early because items.back() below needs at least one item.
  if (!list.first) {
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
    return items;
  }
  void* expectedPrev = list.circ ? list.last : nullptr;
  // The size limit lets one item more than count through and then stops, so a chain with a stray
  // loop ends the walk instead of hanging it. With count 4, such a chain yields 5 items and fails
  // the count check.
  for (void* item = list.first; item && items.size() <= static_cast<size_t>(list.count);) {
    EXPECT_EQ(PrevOf(list, item), expectedPrev);
    items.push_back(item);
    expectedPrev = item;
    item = NextOf(list, item);
    // A ring has no null end, so the walk stops when it is about to visit the first item again.
    if (item == list.first && list.circ) break;
  }
  EXPECT_EQ(items.back(), list.last);
  EXPECT_EQ(NextOf(list, list.last), list.circ ? list.first : nullptr);
  EXPECT_EQ(static_cast<int>(items.size()), list.count);
  return items;
}

class EntryList : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Fill(GetParam(), 4); }

  // Clear comes first because it resets offset and circ, and both must be set before Add writes
  // any links. The vector gets its full size before the first Add and must not grow afterwards,
  // since the list keeps the addresses of its elements.
  void Fill(bool circular, int number) {
    list.Clear();
    list.offset = entryOffset;
    list.circ = circular;
    entries.assign(number, Entry{});
    for (int i = 0; i < number; i++) {
      entries[i].value = i;
      entries[i].order = i;
      list.Add(&entries[i]);
    }
  }

  std::vector<int> Values() {
    std::vector<int> values;
    for (void* item : Walk(list)) values.push_back(static_cast<Entry*>(item)->value);
    return values;
  }

  // The index is the entry's slot in the vector, not its place in the list, so it still names the
  // same entry after a move, swap or sort.
  Entry* At(int index) { return &entries[index]; }

  List list{};
  std::vector<Entry> entries;
};

INSTANTIATE_TEST_SUITE_P(OpenAndRing, EntryList, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ring" : "Open"; });

TEST(List, SingleItemOfARingLinksToItselfAndRemovingItEmptiesTheList) {
  List list{};
  list.circ = true;
  Item item{};
  list.Add(&item);
  // The only item of a ring is its own neighbour on both sides. Remove has to recognise this case,
  // or first and last would go on pointing at an item that has left.
  EXPECT_EQ(item.prev, &item);
  EXPECT_EQ(item.next, &item);
  EXPECT_EQ(list.first, &item);
  EXPECT_EQ(list.last, &item);

  list.Remove(&item);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(item.prev, nullptr);
  EXPECT_EQ(item.next, nullptr);
}

TEST(List, InsertAtTheFrontOfAnEmptyRingSelfLinksTheItem) {
  List list{};
  list.circ = true;
  Item item{};
  EXPECT_TRUE(list.Insert(nullptr, &item));
  EXPECT_EQ(item.prev, &item);
  EXPECT_EQ(item.next, &item);
  EXPECT_EQ(list.first, &item);
  EXPECT_EQ(list.last, &item);
  EXPECT_EQ(list.count, 1);
}

TEST_P(EntryList, InsertAtTheFrontBecomesFirstAndClosesTheRing) {
  Entry extra{};
  extra.value = 9;
  EXPECT_TRUE(list.Insert(nullptr, &extra));
  EXPECT_EQ(list.first, &extra);
  // In a ring the new first item must point back at the last one, and the last one forward at it;
  // in the open form its prev stays null.
  EXPECT_EQ(extra.link.prev, GetParam() ? list.last : nullptr);
  if (GetParam()) {
    EXPECT_EQ(LinkOf(list, list.last)->next, static_cast<void*>(&extra));
  }
  EXPECT_EQ(Values(), (std::vector<int>{9, 0, 1, 2, 3}));
}

TEST_P(EntryList, InsertAfterAnItemAndAfterTheLast) {
  Entry middle{}, end{};
  middle.value = 8;
  end.value = 9;
  EXPECT_TRUE(list.Insert(At(1), &middle));
  EXPECT_TRUE(list.Insert(At(3), &end));
  EXPECT_EQ(list.last, &end);
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 8, 2, 3, 9}));
}

TEST_P(EntryList, InsertRefusesANullItemAndAnItemAfterItself) {
  // An item linked after itself would become its own neighbour and cut off the rest, so the
  // refusal must come before any link is written. The unchanged order below confirms that.
  EXPECT_FALSE(list.Insert(At(1), At(1)));
  EXPECT_FALSE(list.Insert(At(1), nullptr));
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_P(EntryList, RemoveFromEachPositionKeepsTheRestLinked) {
  // This order removes the first item, then the last, then the first of the remaining two, and
  // finally the only one left. Walk is called just for its checks.
  for (int index : {0, 3, 1, 2}) {
    list.Remove(At(index));
    EXPECT_EQ(At(index)->link.prev, nullptr);
    EXPECT_EQ(At(index)->link.next, nullptr);
    Walk(list);
  }
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
  list.Remove(nullptr);
  EXPECT_EQ(list.count, 0);
}

TEST_P(EntryList, MoveThatKeepsThePlaceChangesNothing) {
  // Four requests with nothing to do: the first item to the front, the last after its predecessor,
  // an item after itself, and a null item.
  list.Move(At(0), nullptr);
  list.Move(At(3), At(2));
  list.Move(At(2), At(2));
  list.Move(nullptr, At(2));
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_P(EntryList, MoveToEveryPlace) {
  struct Case {
    int item;
    int after;  // -1 for the front
    std::vector<int> expected;
  };
  const Case cases[] = {
      {3, -1, {3, 0, 1, 2}}, {1, -1, {1, 0, 2, 3}}, {0, 3, {1, 2, 3, 0}},
      {0, 1, {1, 0, 2, 3}},  {3, 0, {0, 3, 1, 2}},  {1, 3, {0, 2, 3, 1}},
      {2, 0, {0, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh 0, 1, 2, 3, so the expected orders are independent. Moving 1
    // after 3, for instance, takes it out of 0, 1, 2, 3 and gives 0, 2, 3, 1.
    Fill(GetParam(), 4);
    list.Move(At(c.item), c.after < 0 ? nullptr : At(c.after));
    EXPECT_EQ(Values(), c.expected) << "moving " << c.item << " after " << c.after;
  }
}

TEST_P(EntryList, SwapEveryPairIncludingNeighboursAndEnds) {
  // Both orders of each pair are tried, because neighbours share a link and swapping 1 with 2 can
  // take another path than swapping 2 with 1.
  for (int a = 0; a < 4; a++) {
    for (int b = 0; b < 4; b++) {
      if (a == b) continue;
      Fill(GetParam(), 4);
      std::vector<int> expected{0, 1, 2, 3};
      std::swap(expected[a], expected[b]);
      list.Swap(At(a), At(b));
      EXPECT_EQ(Values(), expected) << "swapping " << a << " and " << b;
    }
  }
}

TEST_P(EntryList, SwapOfATwoItemListExchangesFirstAndLast) {
  Fill(GetParam(), 2);
  // Here the two items are neighbours and both ends at once, and in a ring each is also the
  // other's prev and next, so an update done in the wrong order would leave an item linked to
  // itself.
  list.Swap(At(0), At(1));
  EXPECT_EQ(list.first, At(1));
  EXPECT_EQ(list.last, At(0));
  EXPECT_EQ(Values(), (std::vector<int>{1, 0}));
  list.Swap(At(0), nullptr);
  EXPECT_EQ(Values(), (std::vector<int>{1, 0}));
}

// The data pointer handed to Sort or Merge arrives here unchanged and serves as a call counter.
// Subtraction gives the sign of the order and cannot overflow with the small values used.
int CompareValues(void* a, void* b, void* data) {
  ++*static_cast<int*>(data);
  return static_cast<Entry*>(a)->value - static_cast<Entry*>(b)->value;
}

int CompareNothing(void*, void*, void*) { return 0; }

TEST_P(EntryList, SortIsStableForEverySize) {
  // Sizes 0 to 33 cover both sides of each power of two up to 32, with even and odd splits. The
  // values repeat as 3, 0, 2, 4, 1, while order keeps the original position to judge ties by.
  for (int number = 0; number <= 33; number++) {
    Fill(GetParam(), number);
    // Few distinct values, so many items tie and stability shows.
    for (int i = 0; i < number; i++) entries[i].value = (i * 7 + 3) % 5;
    int comparisons = 0;
    list.Sort(CompareValues, &comparisons);
    // Lists of zero or one item must not call the comparison at all.
    EXPECT_EQ(comparisons > 0, number > 1);
    EXPECT_EQ(list.circ, GetParam());
    std::vector<void*> items = Walk(list);
    ASSERT_EQ(static_cast<int>(items.size()), number);
    for (size_t i = 1; i < items.size(); i++) {
      Entry* before = static_cast<Entry*>(items[i - 1]);
      Entry* after = static_cast<Entry*>(items[i]);
      EXPECT_TRUE(before->value < after->value ||
                  (before->value == after->value && before->order < after->order))
          << "size " << number << " position " << i;
    }
  }
}

TEST_P(EntryList, SortWithoutAnyDifferenceKeepsTheOrder) {
  Fill(GetParam(), 9);
  list.Sort(CompareNothing, nullptr);
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  list.Sort(nullptr, nullptr);
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// The comparisons made, in order, show where each split fell.
TEST(List, SortSplitsFiveItemsThreeAndTwo) {
  std::vector<Entry> entries(5);
  List list{};
  list.offset = entryOffset;
  const int values[] = {5, 4, 3, 2, 1};
  for (int i = 0; i < 5; i++) {
    entries[i].value = values[i];
    list.Add(&entries[i]);
  }
  // The lambda below has to convert to a plain function pointer and so cannot capture; a static is
  // reachable without capturing. It is cleared because it outlives a single run of the test.
  static std::vector<std::pair<int, int>> compared;
  compared.clear();
  list.Sort(
      [](void* a, void* b, void*) {
        compared.emplace_back(static_cast<Entry*>(a)->value, static_cast<Entry*>(b)->value);
        return static_cast<Entry*>(a)->value - static_cast<Entry*>(b)->value;
      },
      nullptr);
  // Halves {5,4,3} (itself {5,4} and {3}) and {2,1}, merged as {3,4,5} and {1,2}.
  const std::vector<std::pair<int, int>> expected{{5, 4}, {4, 3}, {2, 1}, {3, 1}, {3, 2}};
  // A merge stops comparing once one side is used up: 3 against 1 and 3 against 2 empty the second
  // half, and 3, 4, 5 follow without further calls.
  EXPECT_EQ(compared, expected);
  EXPECT_EQ(list.count, 5);
}

TEST(List, MergeTakesTiesFromTheFirstListAndIsNeverARing) {
  std::vector<Entry> entries(6);
  List one{}, two{}, merged{};
  one.offset = two.offset = entryOffset;
  // Set on purpose, to show that Merge overwrites the target's own setting; the offset, still 0
  // here, must likewise come from the source lists.
  merged.circ = true;
  const int values[] = {1, 3, 3, 2, 3, 4};
  for (int i = 0; i < 6; i++) {
    entries[i].value = values[i];
    entries[i].order = i;
    (i < 3 ? one : two).Add(&entries[i]);
  }
  int comparisons = 0;
  List::Merge(&merged, &one, &two, CompareValues, &comparisons);
  EXPECT_FALSE(merged.circ);
  EXPECT_EQ(merged.offset, entryOffset);
  EXPECT_EQ(one.count + two.count, 0);
  std::vector<int> order;
  for (void* item : Walk(merged)) order.push_back(static_cast<Entry*>(item)->order);
  // The first list holds values 1, 3, 3 and the second 2, 3, 4. Both threes of the first list
  // (orders 1 and 2) come before the three of the second (order 4).
  EXPECT_EQ(order, (std::vector<int>{0, 3, 1, 2, 4, 5}));
}

class NamedList : public ::testing::Test {
 protected:
  // Each item has its own allocation, so its address stays valid while the vector grows. The name
  // is borrowed, so it must outlive the item; the tests pass literals.
  NamedItem* Named(const char* name) {
    items.push_back(std::make_unique<NamedItem>());
    items.back()->name = const_cast<char*>(name);
    return items.back().get();
  }

  std::string Names() {
    std::string names;
    for (void* item : Walk(list)) {
      const char* name = static_cast<NamedItem*>(item)->name;
      names += name ? name : "-";
    }
    return names;
  }

  List list{};
  std::vector<std::unique_ptr<NamedItem>> items;
};

TEST_F(NamedList, AddNameKeepsNameOrderAndGoesInFrontOfEqualNames) {
  NamedItem* b = Named("b");
  NamedItem* d = Named("d");
  list.Add(b);
  list.Add(d);
  NamedItem* c = Named("c");
  NamedItem* secondD = Named("d");
  // Starting from b, d: c goes between them, the second d in front of the first, a to the front
  // and e to the end. A search for d therefore finds the newer item.
  EXPECT_TRUE(list.AddName(c));
  EXPECT_TRUE(list.AddName(secondD));
  EXPECT_TRUE(list.AddName(Named("a")));
  EXPECT_TRUE(list.AddName(Named("e")));
  EXPECT_EQ(Names(), "abcdde");
  EXPECT_EQ(secondD->next, d);
  EXPECT_EQ(list.FindName("c"), c);
  EXPECT_EQ(list.FindName("d"), secondD);
  EXPECT_EQ(list.FindName("bb"), nullptr);
  EXPECT_EQ(list.FindName("f"), nullptr);
  EXPECT_EQ(list.FindName(nullptr), nullptr);
}

TEST_F(NamedList, NullNamesAreSkippedBySearchAndPlacement) {
  NamedItem* unnamed = Named(nullptr);
  NamedItem* b = Named("b");
  list.Add(unnamed);
  list.Add(b);
  list.Add(Named(nullptr));
  EXPECT_EQ(list.FindName("b"), b);
  void* place = b;
  // PlaceName reports the item to insert after. The list is unnamed, b, unnamed: "a" belongs
  // before b, so after the first unnamed item, and "c" finds no greater name and goes after the
  // last item.
  EXPECT_TRUE(list.PlaceName("a", &place));
  EXPECT_EQ(place, unnamed);
  EXPECT_TRUE(list.PlaceName("c", &place));
  EXPECT_EQ(place, list.last);
}

TEST_F(NamedList, PlaceInFrontOfTheFirstItemIsTheFrontEvenInARing) {
  list.circ = true;
  list.Add(Named("m"));
  list.Add(Named("p"));
  // In a ring the item before the first is the last, which would wrongly place "a" at the end.
  // Starting from that very pointer shows that PlaceName really writes null, the value Insert
  // takes as the front.
  void* place = list.last;
  EXPECT_TRUE(list.PlaceName("a", &place));
  EXPECT_EQ(place, nullptr);
  EXPECT_TRUE(list.AddName(Named("a")));
  EXPECT_TRUE(list.AddName(Named("z")));
  EXPECT_EQ(Names(), "ampz");
  EXPECT_EQ(list.FindName("q"), nullptr);
}

TEST_F(NamedList, PlaceOnAnEmptyListIsNull) {
  void* place = &list;
  EXPECT_TRUE(list.PlaceName("x", &place));
  EXPECT_EQ(place, nullptr);
}

TEST_F(NamedList, NamelessItemsAndMissingPlacesAreRefused) {
  list.Add(Named("b"));
  EXPECT_FALSE(list.AddName(Named(nullptr)));
  EXPECT_FALSE(list.AddName(nullptr));
  EXPECT_FALSE(list.PlaceName("a", nullptr));
  void* place = &list;
  // Even when it refuses a null name, PlaceName sets the place to null, so the caller is not left
  // with the old pointer.
  EXPECT_FALSE(list.PlaceName(nullptr, &place));
  EXPECT_EQ(place, nullptr);
  EXPECT_EQ(Names(), "b");
}

TEST(List, FindLinkAndFindNamedLinkReturnTheMatchAndItsData) {
  int x = 0, y = 0;
  Link first{nullptr, nullptr, &x}, second{nullptr, nullptr, &y};
  List links{};
  links.Add(&first);
  links.Add(&second);
  // FindLink compares data pointers and returns the link itself, whereas FindNamedLink compares
  // names and returns the data.
  EXPECT_EQ(links.FindLink(&y), &second);
  EXPECT_EQ(links.FindLink(&links), nullptr);

  NamedLink alpha{nullptr, nullptr, const_cast<char*>("alpha"), &x};
  NamedLink beta{nullptr, nullptr, const_cast<char*>("beta"), &y};
  List named{};
  named.circ = true;
  named.Add(&alpha);
  named.Add(&beta);
  EXPECT_EQ(named.FindNamedLink("beta"), &y);
  EXPECT_EQ(named.FindNamedLink("gamma"), nullptr);
  EXPECT_EQ(named.FindNamedLink(nullptr), nullptr);
}


struct Counted {
  Link link;
  int* frees;
};

// Counts only; the item's block is released by List::Free after this callback, as the block count
// in the test below confirms.
void CountFree(void* item) { ++*static_cast<Counted*>(item)->frees; }

TEST(List, FreeOfARingFreesEachItemOnceAndStopsAtTheWrap) {
  uint before = BlocksInUse();
  int frees = 0;
  List list{};
  list.circ = true;
  list.offset = 0;
  for (int i = 0; i < 5; i++) {
    auto* item = static_cast<Counted*>(oSystem_New0(sizeof(Counted)));
    item->frees = &frees;
    list.Add(item);
  }
  list.Free(CountFree);
  EXPECT_EQ(frees, 5);
  EXPECT_EQ(BlocksInUse(), before);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_TRUE(list.circ);
}

TEST(List, FreeWithLinkFreeReleasesTheData) {
  uint before = BlocksInUse();
  List list{};
  for (int i = 0; i < 3; i++) {
    auto* link = static_cast<Link*>(oSystem_New0(sizeof(Link)));
    link->data = oSystem_New0(40);
    list.Add(link);
  }
  // Each link owns a second block, so six blocks must go: Link::Free gives back the data and the
  // list gives back the link.
  list.Free(Link::Free);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST(List, DeleteUnlinksAndFreesTheItem) {
  uint before = BlocksInUse();
  List list{};
  auto* first = static_cast<Item*>(oSystem_New0(sizeof(Item)));
  auto* second = static_cast<Item*>(oSystem_New0(sizeof(Item)));
  list.Add(first);
  list.Add(second);
  list.Delete(first);
  list.Delete(nullptr);
  EXPECT_EQ(list.first, second);
  EXPECT_EQ(second->prev, nullptr);
  EXPECT_EQ(list.count, 1);
  list.Delete(second);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST_P(EntryList, RemoveAllForgetsTheItemsButKeepsOffsetAndRing) {
  int visited = 0;
  // RemoveAll takes a plain function pointer, so the lambda reaches the local count through this
  // static. The entries belong to the vector and must not be freed by the list.
  static int* counter;
  counter = &visited;
  list.RemoveAll([](void*) { ++*counter; });
  EXPECT_EQ(visited, 4);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.offset, entryOffset);
  EXPECT_EQ(list.circ, GetParam());

  list.Clear();
  EXPECT_EQ(list.offset, 0u);
  EXPECT_FALSE(list.circ);
}

struct Payload {
  Item link;
  int value;
  char text[12];
};

// The added 1000 also proves the order of steps: had the callback run before the contents were
// copied, the copy would have overwritten the mark.
void MarkCopied(void* dest, void* src) { static_cast<Payload*>(dest)->value += 1000; }

TEST(List, CopyRebuildsTheListFromNewItemsWithTheSameContents) {
  uint before = BlocksInUse();
  Payload sources[3] = {};
  List src{};
  for (int i = 0; i < 3; i++) {
    sources[i].value = i;
    snprintf(sources[i].text, sizeof(sources[i].text), "item %d", i);
    src.Add(&sources[i]);
  }
  List copy{};
  // These settings differ from the source's, so the checks below show that Copy takes over the
  // offset and ring setting along with the items.
  copy.offset = 8;
  copy.circ = true;
  copy.Copy(&src, sizeof(Payload), MarkCopied);
  EXPECT_EQ(copy.offset, 0u);
  EXPECT_FALSE(copy.circ);
  std::vector<void*> items = Walk(copy);
  ASSERT_EQ(items.size(), 3u);
  for (int i = 0; i < 3; i++) {
    auto* copied = static_cast<Payload*>(items[i]);
    EXPECT_NE(copied, &sources[i]);
    EXPECT_EQ(copied->value, 1000 + i);
    EXPECT_STREQ(copied->text, sources[i].text);
  }
  EXPECT_EQ(src.count, 3);
  // Without a callback the item blocks are still released; null only means that nothing else has
  // to be done for each item.
  copy.Free(nullptr);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST(List, CopyOfARingStopsAtTheWrap) {
  Payload sources[2] = {};
  List src{};
  src.circ = true;
  src.Add(&sources[0]);
  src.Add(&sources[1]);
  List copy{};
  copy.Copy(&src, sizeof(Payload), nullptr);
  EXPECT_EQ(copy.count, 2);
  copy.Free(nullptr);
}

TEST(List, CopyWithItemsTooSmallForTheirLinksCopiesNothing) {
  uint before = BlocksInUse();
  Payload source{};
  List src{};
  src.Add(&source);
  List copy{};
  // Four bytes cannot hold both link pointers, so linking such an item would write past its block.
  // Copy has to refuse before it allocates anything.
  copy.Copy(&src, 4, nullptr);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.first, nullptr);
  copy.Copy(nullptr, sizeof(Payload), nullptr);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(BlocksInUse(), before);
}

TEST(List, ItemCopyLeavesTheLinksAlone) {
  Payload a{}, b{};
  // The self link is a marker: b's links are null, so copying the whole record would wipe it out.
  // The size passed still counts the links, although Copy leaves them out.
  a.link.next = &a.link;
  b.value = 7;
  strcpy(b.text, "seven");
  a.link.Copy(&b.link, sizeof(Payload));
  EXPECT_EQ(a.link.next, &a.link);
  EXPECT_EQ(a.value, 7);
  EXPECT_STREQ(a.text, "seven");
}

}  // namespace
