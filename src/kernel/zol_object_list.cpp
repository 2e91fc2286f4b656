#include "kernel/zol_object_list.h"

#include "kernel/zol_pool.h"


namespace {

// List nodes are small and created by the million (every mesh element sits in several
// lists), so they come from a free list carved out of large blocks instead of malloc.
class ListNodePool {
public:
    ZolListNode* Get() {
        if (m_free) {
            ZolListNode* n = m_free;
            m_free = n->next;
            return n;
        }
        // Fresh nodes come from the current block in address order, touched only as used.
        if (m_bump == m_bumpEnd) Grow();
        return m_bump++;
    }
    void Put(ZolListNode* n) {
        n->next = m_free;
        m_free = n;
    }

private:
    void Grow() {
        // 2 MB blocks once the lists grow, so the kernel can back them with huge pages. The
        // byte count is asked for whole: 2 MB / 24 rounded down to nodes falls just short of
        // the huge-page size, and the block would be taken in 4 KB pages, one fault each.
        size_t bytes = m_grown ? size_t(2) << 20 : 1024 * sizeof(ZolListNode);
        m_grown = true;
        m_bump = static_cast<ZolListNode*>(AllocateBlock(bytes));
        m_bumpEnd = m_bump + bytes / sizeof(ZolListNode);
    }
    ZolListNode* m_free = nullptr;
    ZolListNode* m_bump = nullptr;
    ZolListNode* m_bumpEnd = nullptr;
    bool m_grown = false;
};

// Lists are used from the user-interface thread only. The pool lives until the process
// ends, so lists held by static objects can still be destroyed safely at exit.
ListNodePool& Pool() {
    static ListNodePool* pool = new ListNodePool;
    return *pool;
}

}  // namespace

ZolObList::~ZolObList() { RemoveAll(); }

void ZolObList::AddHead(ZolObject* obj) {
    ZolListNode* n = Pool().Get();
    n->data = obj;
    n->prev = nullptr;
    n->next = m_head;
    if (m_head)
        m_head->prev = n;
    else
        m_tail = n;
    m_head = n;
    ++m_count;
    ++m_changes;
}

ZolPosition ZolObList::AddTail(ZolObject* obj) {
    ZolListNode* n = Pool().Get();
    n->data = obj;
    n->next = nullptr;
    n->prev = m_tail;
    if (m_tail)
        m_tail->next = n;
    else
        m_head = n;
    m_tail = n;
    ++m_count;
    ++m_changes;
    return n;
}

void ZolObList::AddTail(const ZolObList& other) {
    // Count first so that appending a list to itself terminates.
    int n = other.m_count;
    ZolListNode* p = other.m_head;
    for (int i = 0; i < n && p; ++i, p = p->next) AddTail(p->data);
}

ZolObject* ZolObList::RemoveHead() {
    if (!m_head) return nullptr;
    return RemoveAt(m_head);
}

ZolObject* ZolObList::RemoveTail() {
    if (!m_tail) return nullptr;
    return RemoveAt(m_tail);
}

ZolObject* ZolObList::RemoveAt(ZolPosition pos) {
    if (!pos) return nullptr;
    if (pos->prev)
        pos->prev->next = pos->next;
    else
        m_head = pos->next;
    if (pos->next)
        pos->next->prev = pos->prev;
    else
        m_tail = pos->prev;
    ZolObject* d = pos->data;
    Pool().Put(pos);
    --m_count;
    ++m_changes;
    return d;
}

void ZolObList::RemoveAll() {
    ListNodePool& pool = Pool();
    ZolListNode* p = m_head;
    while (p) {
        ZolListNode* next = p->next;
        pool.Put(p);
        p = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
    ++m_changes;
}

bool ZolObList::Remove(ZolObject* obj) {
    ZolPosition pos = Find(obj);
    if (!pos) return false;
    RemoveAt(pos);
    return true;
}

ZolPosition ZolObList::Find(const ZolObject* obj) const {
    for (ZolListNode* p = m_head; p; p = p->next)
        if (p->data == obj) return p;
    return nullptr;
}

ZolPosition ZolObList::InsertAfter(ZolPosition pos, ZolObject* obj) {
    if (!pos) {
        AddHead(obj);
        return m_head;
    }
    if (pos == m_tail) return AddTail(obj);
    ZolListNode* n = Pool().Get();
    n->data = obj;
    n->prev = pos;
    n->next = pos->next;
    pos->next->prev = n;
    pos->next = n;
    ++m_count;
    ++m_changes;
    return n;
}
