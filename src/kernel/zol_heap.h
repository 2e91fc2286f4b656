#pragma once
// ZolHeap: binary heap of ZolHeapNode records on a single-precision key. Every node knows its
// slot, so removal and re-keying need no search. The heap never owns or deletes its nodes.

#include "kernel/zol_object_list.h"

struct ZolHeapNode : public ZolObject {
    ZolHeapNode() = default;
    virtual ~ZolHeapNode() = default;

    int m_nHeapIndex = 0;            // current slot, kept up to date by every heap operation
    void* m_pAttachedObj = nullptr;  // what the node stands for (a face, a pair index, ...)
    float m_key = 0.0f;
};

class ZolHeap {
public:
    // bMinHeap true: smallest key on top; false: largest key on top.
    explicit ZolHeap(int capacity, bool bMinHeap = true);
    virtual ~ZolHeap();
    ZolHeap(const ZolHeap&) = delete;
    ZolHeap& operator=(const ZolHeap&) = delete;

    void Insert(ZolHeapNode* node);  // grows by doubling (with a console warning) when full
    void Expand();
    ZolHeapNode* RemoveTop();  // null when empty
    // Remove and AdjustPosition ignore a node that does not sit in this heap.
    void Remove(ZolHeapNode* node);
    void AdjustPosition(ZolHeapNode* node);  // call after changing the node's key

    bool IsEmpty() const { return m_nSize == 0; }
    int GetSize() const { return m_nSize; }
    ZolHeapNode* GetTop() const { return m_nSize > 0 ? m_items[0] : nullptr; }

    unsigned char m_bMinHeap;
    ZolHeapNode** m_items = nullptr;  // slot 0 is the top
    int m_nCapacity = 0;
    int m_nSize = 0;

private:
    bool Contains(const ZolHeapNode* node) const;
    // True when a belongs strictly above b.
    bool Before(const ZolHeapNode* a, const ZolHeapNode* b) const {
        return m_bMinHeap ? a->m_key < b->m_key : a->m_key > b->m_key;
    }
    void SiftUp(int i);
    void SiftDown(int i);
};
