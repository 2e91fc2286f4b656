/*
 * Keeps ZolHeapNode pointers in an array laid out as a binary tree, with the children of slot i at
 * 2i+1 and 2i+2, and writes each node's slot back into m_nHeapIndex whenever it moves. Insert,
 * RemoveTop, Remove and AdjustPosition each end in SiftUp, SiftDown or both, which restore the
 * order that m_bMinHeap selects through Before.
 */
#include "kernel/zol_heap.h"

#include <cstdio>

// A capacity of 0 or less leaves m_items null. The first Insert then grows the heap through Expand
// to one slot, and later to 2, 4 and so on.
ZolHeap::ZolHeap(int capacity, bool bMinHeap) : m_bMinHeap(bMinHeap ? 1 : 0) {
    if (capacity > 0) {
        m_items = new ZolHeapNode*[capacity];
        m_nCapacity = capacity;
    }
}

ZolHeap::~ZolHeap() {
    if (m_nCapacity > 0) delete[] m_items;
    m_items = nullptr;
    m_nCapacity = 0;
    m_nSize = 0;
}

void ZolHeap::Insert(ZolHeapNode* node) {
    if (!node) return;
    if (m_nSize >= m_nCapacity) Expand();
    m_items[m_nSize] = node;
    node->m_nHeapIndex = m_nSize;
    SiftUp(m_nSize);
    ++m_nSize;
}

void ZolHeap::Expand() {
    std::printf("Warning: Expand heap!\n");
    // A heap created with no room would never grow by doubling alone.
    const int capacity = m_nCapacity > 0 ? 2 * m_nCapacity : 1;
    auto** items = new ZolHeapNode*[capacity];
    for (int i = 0; i < m_nSize; ++i) items[i] = m_items[i];
    if (m_nCapacity > 0) delete[] m_items;
    m_items = items;
    m_nCapacity = capacity;
}

// The removed node keeps its old m_nHeapIndex. Contains still rejects it afterwards, because that
// slot no longer points back at it.
ZolHeapNode* ZolHeap::RemoveTop() {
    if (m_nSize == 0) return nullptr;
    ZolHeapNode* top = m_items[0];
    m_items[0] = m_items[m_nSize - 1];
    m_items[0]->m_nHeapIndex = 0;
    --m_nSize;
    SiftDown(0);
    return top;
}

void ZolHeap::Remove(ZolHeapNode* node) {
    if (m_nSize == 0 || !Contains(node)) return;
    const int i = node->m_nHeapIndex;
    ZolHeapNode* last = m_items[m_nSize - 1];
    --m_nSize;
    if (last == node) return;  // it was the last slot: nothing to refill
    m_items[i] = last;
    last->m_nHeapIndex = i;
    // The node moved in from the last slot may belong either above or below slot i, so both sifts
    // run. At most one of them actually moves it.
    SiftUp(i);
    SiftDown(last->m_nHeapIndex);
}

void ZolHeap::AdjustPosition(ZolHeapNode* node) {
    if (!Contains(node)) return;
    SiftUp(node->m_nHeapIndex);
    SiftDown(node->m_nHeapIndex);
}

bool ZolHeap::Contains(const ZolHeapNode* node) const {
    if (!node) return false;
    const int i = node->m_nHeapIndex;
    return i >= 0 && i < m_nSize && m_items[i] == node;
}

// Strict comparisons only: equal keys never pass each other.
void ZolHeap::SiftUp(int i) {
    // Parents move down into the hole, and the node is written once at the end rather than swapped
    // at every level.
    ZolHeapNode* node = m_items[i];
    while (i > 0) {
        const int p = (i - 1) / 2;
        if (!Before(node, m_items[p])) break;
        m_items[i] = m_items[p];
        m_items[i]->m_nHeapIndex = i;
        i = p;
    }
    m_items[i] = node;
    node->m_nHeapIndex = i;
}

void ZolHeap::SiftDown(int i) {
    ZolHeapNode* node = m_items[i];
    int c = 2 * i + 1;
    while (c < m_nSize) {
        // The left child is taken only when strictly better; on a tie the right one moves up.
        if (c + 1 < m_nSize && !Before(m_items[c], m_items[c + 1])) ++c;
        if (!Before(m_items[c], node)) break;
        m_items[i] = m_items[c];
        m_items[i]->m_nHeapIndex = i;
        i = c;
        c = 2 * i + 1;
    }
    m_items[i] = node;
    node->m_nHeapIndex = i;
}
