/*
 * Tests ZolHeap, an array-based binary heap of ZolHeapNode pointers ordered by the float m_key,
 * built as a min or max heap at construction. Each node's m_nHeapIndex must equal its slot after
 * every operation. The tests cover growth with its printed warning, tie-breaking during sifts,
 * removal from the middle and key changes. A long random run is checked after every step against a
 * multiset of keys.
 */
#include "kernel/zol_heap.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Every slot's node knows its slot and no child beats its parent.
void ExpectValidHeap(const ZolHeap& h) {
    // Slot i's parent is (i - 1) / 2; a child may hold a key equal to its parent's.
    for (int i = 0; i < h.m_nSize; ++i) {
        ASSERT_EQ(h.m_items[i]->m_nHeapIndex, i);
        if (i > 0) {
            const float child = h.m_items[i]->m_key, parent = h.m_items[(i - 1) / 2]->m_key;
            if (h.m_bMinHeap)
                ASSERT_GE(child, parent) << "slot " << i;
            else
                ASSERT_LE(child, parent) << "slot " << i;
        }
    }
}

// Owns the nodes while the heap holds only pointers; Nodes is declared before the heap in each
// test, so it is destroyed after it.
struct Nodes {
    std::vector<std::unique_ptr<ZolHeapNode>> all;
    ZolHeapNode* Make(float key) {
        all.push_back(std::make_unique<ZolHeapNode>());
        all.back()->m_key = key;
        return all.back().get();
    }
};

}  // namespace

TEST(ZolHeap, FreshNodeAndEmptyHeap) {
    ZolHeapNode n;
    EXPECT_EQ(n.m_nHeapIndex, 0);
    EXPECT_EQ(n.m_pAttachedObj, nullptr);
    ZolHeap h(4, true);
    EXPECT_TRUE(h.IsEmpty());
    // An empty heap yields nullptr from RemoveTop, and Remove on a node that was never inserted
    // leaves the size at 0.
    EXPECT_EQ(h.RemoveTop(), nullptr);
    h.Remove(&n);  // nothing to do
    EXPECT_EQ(h.GetSize(), 0);
}

TEST(ZolHeap, FullHeapWarnsOnceAndDoublesCapacity) {
    Nodes nodes;
    // Capacity 1 holds the first insert; the second prints one warning and doubles the capacity to
    // 2.
    ZolHeap h(1, true);
    h.Insert(nodes.Make(3));
    testing::internal::CaptureStdout();
    h.Insert(nodes.Make(1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Expand heap!\n");
    EXPECT_EQ(h.m_nCapacity, 2);
    EXPECT_EQ(h.GetSize(), 2);
    ExpectValidHeap(h);

    // A heap made without room still grows.
    ZolHeap empty(0, false);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i) empty.Insert(nodes.Make(static_cast<float>(i)));
    // Five inserts from capacity 0 warn four times and end at 8, consistent with capacities 0, 1,
    // 2, 4, 8.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Expand heap!\nWarning: Expand heap!\nWarning: Expand heap!\nWarning: Expand heap!\n");
    EXPECT_EQ(empty.m_nCapacity, 8);
    EXPECT_EQ(empty.RemoveTop()->m_key, 4.0f);
}

TEST(ZolHeap, EqualKeysNeverPassEachOther) {
    Nodes nodes;
    ZolHeap h(8, true);
    ZolHeapNode* a = nodes.Make(1);
    ZolHeapNode* b = nodes.Make(1);
    h.Insert(a);
    h.Insert(b);
    EXPECT_EQ(a->m_nHeapIndex, 0);
    EXPECT_EQ(b->m_nHeapIndex, 1);  // equal to its parent: stays below it

    // Four equal keys leave in the order the sift rules give: the last one refills the top and
    // is never pushed down past an equal child.
    ZolHeapNode* c = nodes.Make(1);
    ZolHeapNode* d = nodes.Make(1);
    h.Insert(c);
    h.Insert(d);
    std::vector<ZolHeapNode*> order;
    while (!h.IsEmpty()) order.push_back(h.RemoveTop());
    // a, b, c, d fill slots 0 to 3 unmoved; each RemoveTop moves the last item to the top and
    // keeps it there, giving [d, b, c], then [c, b], then [b].
    EXPECT_EQ(order, (std::vector<ZolHeapNode*>{a, d, c, b}));
}

TEST(ZolHeap, RightChildWinsATieOnTheWayDown) {
    for (bool minHeap : {true, false}) {
        const float s = minHeap ? 1.0f : -1.0f;
        Nodes nodes;
        ZolHeap h(4, minHeap);
        h.Insert(nodes.Make(0 * s));
        ZolHeapNode* left = nodes.Make(1 * s);
        ZolHeapNode* right = nodes.Make(1 * s);
        h.Insert(left);
        h.Insert(right);
        h.Insert(nodes.Make(5 * s));
        h.RemoveTop();
        // Heap [0, left, right, 5]: removing 0 puts 5 on top with two equal children, and it swaps
        // with the right one; the negated keys give the same shape for the max heap.
        EXPECT_EQ(h.m_items[0], right) << "min heap " << minHeap;
        EXPECT_EQ(h.m_items[1], left);
        ExpectValidHeap(h);
    }
}

TEST(ZolHeap, RemoveMovesTheReplacementUpWhenItBelongsAboveTheOldParent) {
    Nodes nodes;
    ZolHeap h(7, true);
    // Inserted in heap order, so the slots are exactly these keys.
    std::vector<ZolHeapNode*> n;
    for (float k : {0, 10, 1, 11, 12, 2, 3}) {
        n.push_back(nodes.Make(k));
        h.Insert(n.back());
    }
    ASSERT_EQ(n[3]->m_nHeapIndex, 3);
    h.Remove(n[3]);  // key 11 below key 10; the last item (key 3) takes its slot and must rise
    ExpectValidHeap(h);
    // Keys 0, 10, 1, 11, 12, 2, 3 fill slots 0 to 6; key 3 lands in slot 3, is less than the 10 in
    // slot 1, and swaps up into it.
    EXPECT_EQ(n[6]->m_nHeapIndex, 1);
    std::vector<float> keys;
    while (!h.IsEmpty()) keys.push_back(h.RemoveTop()->m_key);
    EXPECT_EQ(keys, (std::vector<float>{0, 1, 2, 3, 10, 12}));
}

TEST(ZolHeap, AdjustPositionAfterAKeyChange) {
    Nodes nodes;
    ZolHeap h(8, true);
    std::vector<ZolHeapNode*> n;
    for (float k : {1, 2, 3, 4, 5, 6, 7}) {
        n.push_back(nodes.Make(k));
        h.Insert(n.back());
    }
    // Key 7 sits in leaf slot 6 and must climb all the way to the top.
    n[6]->m_key = 0;  // a leaf becomes the smallest
    h.AdjustPosition(n[6]);
    EXPECT_EQ(h.m_items[0], n[6]);
    ExpectValidHeap(h);
    n[6]->m_key = 9;  // and then the largest
    h.AdjustPosition(n[6]);
    ExpectValidHeap(h);
    // With seven items, slots 3 to 6 are the leaves, where the largest key has to end up.
    EXPECT_GE(n[6]->m_nHeapIndex, 3);
    EXPECT_EQ(h.RemoveTop(), n[0]);
}

// Random inserts, top removals, removals and key changes against an ordered multiset of keys;
// small integer keys make ties frequent.
TEST(ZolHeap, RandomOperationsMatchAnOrderedReference) {
    for (bool minHeap : {true, false}) {
        std::mt19937 rng(minHeap ? 7 : 11);
        // op 0-3 inserts, 4-5 removes the top, 6-7 removes a random member and 8-9 changes a key;
        // an empty heap always gets an insert, so the other branches have a node to work on.
        std::uniform_int_distribution<int> key(0, 20), op(0, 9);
        Nodes nodes;
        std::vector<ZolHeapNode*> inside;
        std::multiset<float> reference;
        ZolHeap h(2, minHeap);
        testing::internal::CaptureStdout();  // growth warnings
        auto extreme = [&] { return minHeap ? *reference.begin() : *reference.rbegin(); };
        for (int step = 0; step < 4000; ++step) {
            const int o = op(rng);
            if (o < 4 || inside.empty()) {
                ZolHeapNode* nd = nodes.Make(static_cast<float>(key(rng)));
                h.Insert(nd);
                inside.push_back(nd);
                reference.insert(nd->m_key);
            } else if (o < 6) {
                ZolHeapNode* top = h.RemoveTop();
                ASSERT_EQ(top->m_key, extreme());
                // find then erase drops one copy of a tied key, not all of them.
                reference.erase(reference.find(top->m_key));
                std::erase(inside, top);
            } else if (o < 8) {
                ZolHeapNode* nd = inside[rng() % inside.size()];
                h.Remove(nd);
                reference.erase(reference.find(nd->m_key));
                std::erase(inside, nd);
            } else {
                ZolHeapNode* nd = inside[rng() % inside.size()];
                reference.erase(reference.find(nd->m_key));
                nd->m_key = static_cast<float>(key(rng));
                reference.insert(nd->m_key);
                h.AdjustPosition(nd);
            }
            ASSERT_EQ(h.GetSize(), static_cast<int>(reference.size()));
            ExpectValidHeap(h);
            if (!reference.empty()) {
                ASSERT_EQ(h.m_items[0]->m_key, extreme());
            }
        }
        while (!h.IsEmpty()) {
            ASSERT_EQ(h.RemoveTop()->m_key, extreme());
            reference.erase(reference.find(extreme()));
        }
        std::string warnings = testing::internal::GetCapturedStdout();
        // The captured output must begin with the warning, which shows the heap grew from capacity
        // 2 and nothing else was printed first.
        EXPECT_EQ(warnings.find("Warning: Expand heap!\n"), 0u);
    }
}
