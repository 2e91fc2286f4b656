/*
 * Tests a block-allocated array indexed from 1 and a binary min-heap of record numbers that keeps
 * each record's heap slot in that array. The array grows in blocks of 256 elements and does not
 * move existing elements when it grows. An out-of-range access prints a message and returns a
 * spare element. The heap reads keys and writes positions through a pointer to the records array.
 * A caller that changes a key passes the record's stored slot to Update.
 */
#include "crossparam/common/index_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(IndexArray, GrowsInBlocksWithoutMovingElements) {
    IndexArray<int> a;
    EXPECT_EQ(a.m_nBlockNum, 0);
    // Blocks hold 256 elements each. Sizes 1 and 256 need one block, 257 needs two, and 5000 needs
    // ceil(5000 / 256) = 20.
    a.Resize(1);
    EXPECT_EQ(a.m_nBlockNum, 1);
    a.Resize(256);
    EXPECT_EQ(a.m_nBlockNum, 1);
    for (int k = 1; k <= 256; ++k) a.At(k) = k * 3;
    // These addresses must still be valid after growth, because growing adds blocks and does not
    // reallocate the old ones.
    int* first = &a.At(1);
    int* last = &a.At(256);
    a.Resize(257);
    EXPECT_EQ(a.m_nBlockNum, 2);
    a.Resize(5000);
    EXPECT_EQ(a.m_nBlockNum, 20);
    EXPECT_EQ(&a.At(1), first);
    EXPECT_EQ(&a.At(256), last);
    for (int k = 1; k <= 256; ++k) ASSERT_EQ(a.At(k), k * 3);
    for (int k = 1; k <= 5000; ++k) a.At(k) = -k;
    for (int k = 1; k <= 5000; ++k) ASSERT_EQ(a.At(k), -k);
    // Shrinking keeps the blocks; growing back within them allocates nothing.
    a.Resize(10);
    a.Resize(4000);
    EXPECT_EQ(a.m_nBlockNum, 20);
    a.Clear();
    EXPECT_EQ(a.m_nBlockNum, 0);
    EXPECT_EQ(a.GetSize(), 0);
}

TEST(IndexArray, RecordsStartWithTheirInitialValues) {
    IndexArray<MQD_OBJECT> a;
    a.Resize(300);
    // Indices 256 and 257 lie on either side of the first block boundary, so the initial values
    // are checked in both blocks.
    for (int k : {1, 256, 257, 300}) {
        EXPECT_EQ(a.At(k).m_nID, -1);
        EXPECT_EQ(a.At(k).m_nHeapPos, -1);
        EXPECT_EQ(a.At(k).m_key, 10000000.0);
    }
}

// Out of range: the message, and a spare element that is reset on every bad access, so writes
// through it never land in the array or outside it.
TEST(IndexArray, OutOfRangeAccessTouchesNothingOutside) {
    IndexArray<int> a;
    testing::internal::CaptureStdout();
    // With no blocks yet, index 1 is out of range. The message shows the 0-based index 0 and adds
    // a note about the blocks.
    a.At(1) = 5;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Index Array Out of Bounds, Size : 0, Index : 0BLOCKS isn't Valid");
    a.Resize(3);
    for (int k = 1; k <= 3; ++k) a.At(k) = k;
    // Index k is printed as k - 1. Here 0 and -1 fall below the range, 4 is past size 3, 257 lies
    // in a block that was never allocated, and 1 << 30 is far out.
    const int bad[] = {0, -1, 4, 257, 1 << 30};
    for (int k : bad) {
        testing::internal::CaptureStdout();
        a.At(k) = 99;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Index Array Out of Bounds, Size : 3, Index : " + std::to_string(k - 1));
        EXPECT_EQ(a.At(1), 1);
        EXPECT_EQ(a.At(3), 3);
    }
    testing::internal::CaptureStdout();
    // The 99 written through the spare element is gone. The next bad access returns the spare
    // element reset to 0.
    EXPECT_EQ(a.At(4), 0);
    testing::internal::GetCapturedStdout();
}

namespace {

struct HeapFixture {
    IndexArray<MQD_OBJECT> records;
    explicit HeapFixture(const std::vector<double>& keys) {
        records.Resize(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            // Record i + 1 gets its own number as ID and keys[i] as key. Its heap position keeps
            // its initial value of -1.
            records.At(static_cast<int>(i) + 1).m_nID = static_cast<int>(i) + 1;
            records.At(static_cast<int>(i) + 1).m_key = keys[i];
        }
    }
};

bool PositionsConsistent(MinObjHeap& h, IndexArray<MQD_OBJECT>& records) {
    // Checks each occupied slot from 0 to m_nLast. The record there must store that slot as its
    // position, and its key must not be below its parent's key at slot (p - 1) / 2.
    for (int p = 0; p <= h.m_nLast; ++p) {
        if (records.At(h.m_items[p]).m_nHeapPos != p) return false;
        if (p > 0 && records.At(h.m_items[p]).m_key < records.At(h.m_items[(p - 1) / 2]).m_key) return false;
    }
    return true;
}

}  // namespace

TEST(MinObjHeap, PopsInKeyOrderWithLoweredKeysAndGrowth) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> key(0, 100);
    std::vector<double> keys(700);
    for (double& k : keys) k = key(rng);
    HeapFixture fx(keys);
    MinObjHeap heap(0, &fx.records);  // capacity 1: grows by doubling
    EXPECT_EQ(heap.m_nCapacity, 1);
    for (int r = 1; r <= 700; ++r) heap.Insert(r);
    EXPECT_GE(heap.m_nCapacity, 700);
    ASSERT_TRUE(PositionsConsistent(heap, fx.records));
    // Lower some keys in place, as the distance field does.
    for (int r = 1; r <= 700; r += 7) {
        fx.records.At(r).m_key -= 50;
        // Update takes the record's heap slot from m_nHeapPos, not the record number.
        heap.Update(fx.records.At(r).m_nHeapPos);
    }
    ASSERT_TRUE(PositionsConsistent(heap, fx.records));
    double last = -1e300;
    int popped = 0, r = 0;
    while (heap.Pop(r)) {
        EXPECT_GE(fx.records.At(r).m_key, last);
        last = fx.records.At(r).m_key;
        // Resets the popped record's position so that it reads as off the heap.
        fx.records.At(r).m_nHeapPos = -1;
        ++popped;
        ASSERT_TRUE(PositionsConsistent(heap, fx.records));
    }
    EXPECT_EQ(popped, 700);
    // A failed Pop on the empty heap must leave its output argument unchanged, which the sentinel
    // value 123 shows.
    r = 123;
    EXPECT_FALSE(heap.Pop(r));
    EXPECT_EQ(r, 123);
}

TEST(MinObjHeap, EqualKeysKeepTheirOrder) {
    HeapFixture fx({1.0, 1.0, 1.0});
    MinObjHeap heap(4, &fx.records);
    heap.Insert(1);
    heap.Insert(2);  // equal to its parent: stays below
    EXPECT_EQ(heap.m_items[0], 1);
    EXPECT_EQ(fx.records.At(2).m_nHeapPos, 1);
    heap.Insert(3);
    int r = 0;
    ASSERT_TRUE(heap.Pop(r));
    EXPECT_EQ(r, 1);
    // Record 3 moved to the root and is not pushed below its equal child.
    EXPECT_EQ(heap.m_items[0], 3);
    testing::internal::CaptureStdout();
    heap.Insert(9);  // not a record: reported, not queued
    // Only records 1 to 3 exist, so At reports index 8. The heap keeps just its two remaining
    // items, so m_nLast stays 1.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Index Array Out of Bounds, Size : 3, Index : 8");
    EXPECT_EQ(heap.m_nLast, 1);
}
