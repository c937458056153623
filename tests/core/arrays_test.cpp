/*
 * Exercises the element arrays and the object arrays that own clones of what they are given.
 * Element tests check slot growth and shrinking, insertion positions, failure under a memory or
 * count bound, and searches. Object tests use Item, whose static alive counter shows when an array
 * clones and deletes elements, so each such test zeroes the counter first and expects it back at
 * zero once the array is gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/qor_arrays.h"
#include "test_support.h"

using namespace ns_qorlib;

namespace {

// A comparable element that counts how many of its kind are alive.
class Item : public qor_ComparableBase {
 public:
  explicit Item(int v) : value(v) { ++alive; }
  Item(const Item& other) : qor_ComparableBase(), value(other.value) { ++alive; }
  ~Item() override { --alive; }
  const char* ClassName() const override { return "Item"; }
  Item* Clone() const override { return new Item(*this); }
  // Casts the other operand to Item without a check, so an Item must only be compared with Items;
  // the result is -1, 0 or 1 by value.
  int Compare(const qor_ComparableBase& other) const override {
    int o = static_cast<const Item&>(other).value;
    return value < o ? -1 : (value == o ? 0 : 1);
  }
  int value;
  static inline int alive = 0;
};

// Slot counts of an element array: 24 at first, +16 per growth, -32 per shrink step.
TEST(ElementaryArrayTest, GrowsBySixteenAndShrinksByThirtyTwo) {
  // Trace: the 25th insert overflows 24 slots and grows to 40, and filling up to 72 elements grows
  // 40 to 56 to 72; removal shrinks by 32 only once the count plus 32 falls below the capacity,
  // which first happens at 39 elements.
  qor_ElementaryArray<int> a;
  EXPECT_EQ(a.Capacity(), 24u);
  for (int i = 0; i < 25; ++i) a.Insert(i, -1);
  EXPECT_EQ(a.Capacity(), 40u);
  for (int i = 25; i < 72; ++i) a.Insert(i, -1);
  EXPECT_EQ(a.Capacity(), 72u);
  while (a.Count() > 40) a.Remove(0);
  EXPECT_EQ(a.Capacity(), 72u);  // 40 + 32 is not below 72
  a.Remove(0);
  EXPECT_EQ(a.Capacity(), 40u);  // 39 + 32 < 72
  a.Clear();
  EXPECT_EQ(a.Capacity(), 8u);  // one step only
  qor_ElementaryArray<int> fresh;
  // An empty array with 24 slots does not shrink, as 0 + 32 is not below 24.
  fresh.Clear();
  EXPECT_EQ(fresh.Capacity(), 24u);
}

TEST(ElementaryArrayTest, InsertAtZeroShiftsAndRemoveMinusOneOnlyShrinks) {
  qor_ElementaryArray<int> a;
  for (int v : {1, 2, 3}) a.Insert(v, -1);
  // Insert returns the index it used; index 0 moves 1, 2, 3 up one slot each.
  EXPECT_EQ(a.Insert(9, 0), 0);
  ASSERT_EQ(a.Count(), 4u);
  EXPECT_EQ(a.Get(0), 9);
  EXPECT_EQ(a.Get(3), 3);
  // A position of -1 removes no element, yet the call still returns 0.
  EXPECT_EQ(a.Remove(-1), 0);
  EXPECT_EQ(a.Count(), 4u);
}

TEST(ElementaryArrayTest, GrowthFailureLeavesTheArrayUnchanged) {
  qor_ElementaryArray<int> a;
  for (int i = 0; i < 24; ++i) a.Insert(i, -1);
  {
    AllocationLimitScope limit(64);
    // The 25th element needs growth to 40 slots, which fails under the limit scope, so Insert
    // reports -1 and the old block and contents stay.
    EXPECT_EQ(a.Insert(99, -1), -1);
  }
  EXPECT_EQ(a.Count(), 24u);
  EXPECT_EQ(a.Capacity(), 24u);
  EXPECT_EQ(a.Get(23), 23);
}

TEST(ElementaryArrayTest, BoundRefusesFurtherElements) {
  qor_ElementaryArray<int> a;
  a.SetMaximum(2);
  EXPECT_EQ(a.Insert(1, -1), 0);
  EXPECT_EQ(a.Insert(2, -1), 1);
  // With the bound at 2, a third element is refused with -1 even though free slots remain.
  EXPECT_EQ(a.Insert(3, -1), -1);
}

TEST(SearchableArrayTest, IndexOfFindsTheFirstEqualFromTheStart) {
  qor_SearchableElementaryArray<int> a;
  for (int v : {5, 7, 5, 7}) a.Insert(v, -1);
  EXPECT_EQ(a.IndexOf(7, 0), 1);
  EXPECT_EQ(a.IndexOf(7, 2), 3);
  EXPECT_EQ(a.IndexOf(8, 0), -1);
  EXPECT_EQ(a.Match(1, 2), -2);
}

TEST(SortableArrayTest, SortedArrayOrdersSignedAndRefusesDuplicates) {
  qor_SortableElementaryArray<int> a(true);
  for (int v : {3, -1, 10, 0}) EXPECT_GE(a.Add(v), 0);
  EXPECT_EQ(a.Add(3), -1);
  ASSERT_EQ(a.Count(), 4u);
  EXPECT_EQ(a.Get(0), -1);
  EXPECT_EQ(a.Get(3), 10);
  EXPECT_EQ(a.IndexOf(10, 0), 3);
  EXPECT_EQ(a.IndexOf(-1, 1), -1);  // the search starts at from
  qor_SortableElementaryArray<unsigned> u(true);
  u.Add(0x80000000u);
  u.Add(1u);
  EXPECT_EQ(u.Get(0), 1u);  // unsigned order
}

TEST(SortableArrayTest, UnsortedIndexOfIgnoresFrom) {
  qor_SortableElementaryArray<int> a(false);
  for (int v : {4, 5}) a.Add(v);
  EXPECT_EQ(a.IndexOf(4, 1), 0);
}

TEST(SortableObjectArrayTest, OwnsClonesAndKeepsThemOrdered) {
  Item::alive = 0;
  {
    qor_SortableObjectArray<Item> a(true);
    for (int v : {30, 10, 20}) {
      Item item(v);
      EXPECT_GE(a.Add(&item), 0);
    }
    Item duplicate(20);
    EXPECT_EQ(a.Add(&duplicate), -1);
    EXPECT_EQ(Item::alive, 4);  // three clones and the duplicate, whose refused clone is gone
    ASSERT_EQ(a.Count(), 3u);
    EXPECT_EQ(a.Get(0)->value, 10);
    EXPECT_EQ(a.Get(2)->value, 30);
    Item probe(30);
    // The probe is a separate Item with an equal value, so IndexOf finds by Compare, not by
    // address.
    EXPECT_EQ(a.IndexOf(&probe, 0), 2);
    a.Remove(0);
    EXPECT_EQ(Item::alive, 4);  // clones: 2, duplicate + probe: 2
  }
  EXPECT_EQ(Item::alive, 0);
}

TEST(BasicObjectArrayTest, OwnsClonesInInsertionOrder) {
  Item::alive = 0;
  {
    qor_BasicObjectArray<Item> a;
    Item one(1), two(2);
    a.Insert(&one, -1);
    a.Insert(&two, 0);
    EXPECT_EQ(a.Get(0)->value, 2);
    EXPECT_NE(a.Get(1), &one);
    a.Clear();
    EXPECT_EQ(Item::alive, 2);
    a.Insert(&one, -1);
  }
  EXPECT_EQ(Item::alive, 0);
}

}  // namespace
