/*
 * Checks qor_StringArray's rules through its public calls: Add copies each string and can insert
 * before a given index, IndexOf returns the first case-sensitive match, and capacity grows and
 * shrinks in fixed steps. A sorted array orders entries byte-wise, refuses duplicates and reports
 * where a missing string would go. The tests also cover AddAll, an Add that fails under
 * AllocationLimitScope without changing the array, and Clear releasing slots.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/qor_stringlist.h"
#include "test_support.h"

using ns_qorlib::qor_String;
using ns_qorlib::qor_StringArray;

namespace {

// Joins "item" with i so each index gives its own string for filling lists.
qor_String Name(int i) { return qor_String("item") + int32_t{i}; }

TEST(StringArrayTest, StoresCopiesInOrderAndInsertsBefore) {
  qor_StringArray list;
  qor_String a("a");
  EXPECT_EQ(list.Add(a), 0);
  a.Assign("changed");
  EXPECT_EQ(list.Add(qor_String("c")), 1);
  // With a position, Add inserts before that index and returns it, which pushes "c" from 1 to 2.
  EXPECT_EQ(list.Add(qor_String("b"), 1), 1);
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_STREQ(list.Get(0).CStr(), "a");  // the list keeps its own copy
  EXPECT_STREQ(list.Get(1).CStr(), "b");
  EXPECT_STREQ(list.Get(2).CStr(), "c");
  EXPECT_EQ(list.IndexOf(qor_String("c")), 2);
  // Matching is case-sensitive, so "C" does not find "c".
  EXPECT_EQ(list.IndexOf(qor_String("C")), -1);
}

TEST(StringArrayTest, IndexOfFindsTheFirstOfEqualStrings) {
  qor_StringArray list;
  list.Add(qor_String("x"));
  list.Add(qor_String("dup"));
  list.Add(qor_String("dup"));
  EXPECT_EQ(list.IndexOf(qor_String("dup")), 1);
}

// Slot counts: 24 at first, +16 per growth, -20 when a removal leaves more than 20 unused.
struct GrowthCase {
  // Strings appended before any removal.
  int added;
  // How many entries are then removed from the front.
  int removed;
  // Slot count expected after the adds and removals.
  uint32_t capacity;
};

class StringArrayGrowthTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(StringArrayGrowthTest, GrowsBySixteenShrinksByTwenty) {
  qor_StringArray list;
  // Add returns -1 when it fails, so a negative result stops the case.
  for (int i = 0; i < GetParam().added; ++i) ASSERT_GE(list.Add(Name(i)), 0);
  for (int i = 0; i < GetParam().removed; ++i) list.Remove(0);
  EXPECT_EQ(list.Capacity(), GetParam().capacity);
  EXPECT_EQ(list.Count(), static_cast<uint32_t>(GetParam().added - GetParam().removed));
}

// Traced growth for 57 adds: the 25th add goes past 24 slots to 40, the 41st to 56 and the 57th to
// 72. Removing all 57 shrinks 72 to 52 and then to 32 by the cases below; at 11 left, 21 slots are
// unused, so 32 drops to 12.
INSTANTIATE_TEST_SUITE_P(Steps, StringArrayGrowthTest,
                         testing::Values(GrowthCase{0, 0, 24}, GrowthCase{24, 0, 24},
                                         GrowthCase{25, 0, 40}, GrowthCase{41, 0, 56},
                                         GrowthCase{57, 0, 72},
                                         GrowthCase{57, 5, 72},   // 52 left: 72 is not < 72
                                         GrowthCase{57, 6, 52},   // 51 left: 71 < 72, -20
                                         GrowthCase{57, 26, 32},  // 31 left: 51 < 52, -20
                                         GrowthCase{57, 25, 52},  // 32 left: 52 is not < 52
                                         GrowthCase{57, 57, 12}));

TEST(StringArrayTest, SortedArrayKeepsOrderAndRefusesDuplicates) {
  // True makes the array sorted.
  qor_StringArray list(true);
  // The position 3 does not place the entries; sorting does.
  for (const char* s : {"pear", "apple", "fig", "Zebra"}) EXPECT_GE(list.Add(qor_String(s), 3), 0);
  EXPECT_EQ(list.Add(qor_String("fig")), -1);
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_STREQ(list.Get(0).CStr(), "Zebra");  // upper case sorts first byte-wise
  EXPECT_STREQ(list.Get(1).CStr(), "apple");
  EXPECT_STREQ(list.Get(3).CStr(), "pear");
  EXPECT_EQ(list.IndexOf(qor_String("grape")), -1);
  // After the failed IndexOf, InsertPosition gives where "grape" would go: after "fig" at 2 and
  // before "pear", so 3.
  EXPECT_EQ(list.InsertPosition(), 3u);
}

TEST(StringArrayTest, AddAllAppendsInOrder) {
  qor_StringArray a, b;
  a.Add(qor_String("1"));
  b.Add(qor_String("2"));
  b.Add(qor_String("3"));
  // Position -1 appends b's strings after a's.
  a.AddAll(b, -1);
  ASSERT_EQ(a.Count(), 3u);
  EXPECT_STREQ(a.Get(2).CStr(), "3");
}

TEST(StringArrayTest, AddFailsCleanlyWhenMemoryRunsOut) {
  qor_StringArray list;
  for (int i = 0; i < 24; ++i) list.Add(Name(i));
  qor_String longText("a string longer than sixteen bytes");
  {
    AllocationLimitScope limit(16);  // slot blocks and long strings cannot be allocated
    // A 25th entry needs a larger slot block, so Add fails and leaves the count and capacity as
    // they were.
    EXPECT_EQ(list.Add(Name(99)), -1);  // the array cannot grow
    EXPECT_EQ(list.Count(), 24u);
    EXPECT_EQ(list.Capacity(), 24u);
    // This frees a slot, so the next failure comes from copying the string and not from growing; 1
    // unused slot causes no shrink.
    list.Remove(0);
    EXPECT_EQ(list.Add(longText), -1);  // copy fails
    EXPECT_EQ(list.Count(), 23u);
  }
  // The saved limit is back once the scope ends, so Add works again.
  EXPECT_GE(list.Add(Name(100)), 0);
}

TEST(StringArrayTest, ClearEmptiesTheList) {
  qor_StringArray list;
  for (int i = 0; i < 30; ++i) list.Add(Name(i));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  // Worked example: 30 adds leave 40 slots, and emptying them leaves 40 unused, so 20 are dropped;
  // 20 unused is not more than 20.
  EXPECT_EQ(list.Capacity(), 20u);  // shrinks whenever more than 20 slots lie unused
}

}  // namespace
