/*
 * Tests the intrusive object list ZolObList. After every change, ExpectLinks walks the list
 * forward through Items and backward through GetPrev from the tail. It compares both walks, the
 * count and the end positions with the expected values. The items live on the stack, and the list
 * is expected to leave the objects themselves untouched.
 */
#include "kernel/zol_object_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item : ZolObject {
    explicit Item(int v) : value(v) {}
    int value;
};

std::vector<int> Forward(const ZolObList& l) {
    std::vector<int> v;
    // Items<Item> yields each element as an Item*, from head to tail.
    for (Item* it : Items<Item>(l)) v.push_back(it->value);
    return v;
}

std::vector<int> Backward(const ZolObList& l) {
    std::vector<int> v;
    // There is no step clause, so GetPrev must move pos to the previous position and reach null
    // past the head, or the loop never ends.
    for (ZolPosition pos = l.GetTailPosition(); pos;)
        v.push_back(static_cast<Item*>(ZolObList::GetPrev(pos))->value);
    return v;
}

// Both directions must agree with the count, or some link was left dangling.
void ExpectLinks(const ZolObList& l, const std::vector<int>& expected) {
    EXPECT_EQ(l.GetCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(Forward(l), expected);
    EXPECT_EQ(Backward(l), std::vector<int>(expected.rbegin(), expected.rend()));
    EXPECT_EQ(l.GetHeadPosition() == nullptr, expected.empty());
    EXPECT_EQ(l.GetTailPosition() == nullptr, expected.empty());
}

}  // namespace

TEST(ZolObList, RemovalsFromAnEmptyListReturnNullAndKeepItEmpty) {
    ZolObList l;
    // Removing from an empty list returns null rather than failing, and ExpectLinks then confirms
    // that head and tail stay null.
    EXPECT_EQ(l.RemoveHead(), nullptr);
    EXPECT_EQ(l.RemoveTail(), nullptr);
    ExpectLinks(l, {});
    Item a(1);
    l.AddTail(&a);
    EXPECT_EQ(l.RemoveTail(), &a);
    // Removing the only element from the tail must also clear the head, so this second removal
    // finds nothing.
    EXPECT_EQ(l.RemoveHead(), nullptr);
    ExpectLinks(l, {});
}

TEST(ZolObList, RemoveAtOnlyHeadMiddleAndTail) {
    Item a(1), b(2), c(3), d(4);
    ZolObList l;
    ZolPosition pa = l.AddTail(&a);
    EXPECT_EQ(l.RemoveAt(pa), &a);
    ExpectLinks(l, {});

    pa = l.AddTail(&a);
    ZolPosition pb = l.AddTail(&b);
    ZolPosition pc = l.AddTail(&c);
    ZolPosition pd = l.AddTail(&d);
    // Removing b first tests a middle node, whose neighbours a and c must be linked to each other;
    // the later removals cover the head, the tail and the last node.
    EXPECT_EQ(l.RemoveAt(pb), &b);
    ExpectLinks(l, {1, 3, 4});
    EXPECT_EQ(l.RemoveAt(pa), &a);
    ExpectLinks(l, {3, 4});
    EXPECT_EQ(l.RemoveAt(pd), &d);
    ExpectLinks(l, {3});
    EXPECT_EQ(l.RemoveAt(pc), &c);
    ExpectLinks(l, {});
}

TEST(ZolObList, AddHeadAddTailInsertAfterAndRemoveKeepBothDirections) {
    Item a(1), b(2), c(3), d(4), e(5);
    ZolObList l;
    l.AddHead(&b);
    l.AddHead(&a);
    ZolPosition pd = l.AddTail(&d);
    // The head position's next field is b's position, so c lands between b and d.
    l.InsertAfter(l.GetHeadPosition()->next, &c);  // between b and d
    ExpectLinks(l, {1, 2, 3, 4});
    l.InsertAfter(pd, &e);  // after the tail: becomes the new tail
    // A null position inserts at the head, which is why e appears at both ends of the expected
    // list.
    l.InsertAfter(nullptr, &e);
    ExpectLinks(l, {5, 1, 2, 3, 4, 5});
    // Find scans from the head, so it returns the first of e's two positions.
    EXPECT_EQ(l.Find(&e), l.GetHeadPosition());
    EXPECT_TRUE(l.Remove(&e));  // the first occurrence only
    ExpectLinks(l, {1, 2, 3, 4, 5});
    EXPECT_FALSE(l.Remove(nullptr));
    l.RemoveAll();
    ExpectLinks(l, {});
    EXPECT_EQ(a.value, 1);  // objects are untouched
}

TEST(ZolObList, AddTailOfListAppendsInOrderAndLeavesTheOtherAlone) {
    Item a(1), b(2), c(3);
    ZolObList l, other, empty;
    l.AddTail(&a);
    other.AddTail(&b);
    other.AddTail(&c);
    // The appended items are linked into l, while other keeps its own two entries.
    l.AddTail(other);
    ExpectLinks(l, {1, 2, 3});
    ExpectLinks(other, {2, 3});
    l.AddTail(empty);
    ExpectLinks(l, {1, 2, 3});

    // Appending a list to itself doubles it once instead of chasing its own growing tail.
    l.AddTail(l);
    ExpectLinks(l, {1, 2, 3, 1, 2, 3});
    empty.AddTail(empty);
    ExpectLinks(empty, {});
}
