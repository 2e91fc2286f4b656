#pragma once
// ZolObject and ZolObList: the non-owning doubly linked list every mesh, wire and path
// structure is made of. The list never looks at or frees the objects it refers to.

#include <cstddef>

// Non-polymorphic base of everything kept in a ZolObList. m_nType tells mesh element kinds
// apart (0 node, 1 edge, 2 face, 3 edge node); classes that need no kind leave it at -1.
struct ZolObject {
    int m_nType = -1;
};

struct ZolListNode {
    ZolListNode* next;
    ZolListNode* prev;
    ZolObject* data;
};

// A position is a list node; null marks "past the end".
using ZolPosition = ZolListNode*;

// The destructor is deliberately not virtual: nothing derives from the list, and every mesh
// element holds several lists, so a vtable pointer per list would cost megabytes on big meshes.
class ZolObList {
public:
    ZolObList() = default;
    ~ZolObList();
    ZolObList(const ZolObList&) = delete;
    ZolObList& operator=(const ZolObList&) = delete;

    void AddHead(ZolObject* obj);
    ZolPosition AddTail(ZolObject* obj);
    void AddTail(const ZolObList& other);  // appends every item of other; other unchanged
    ZolObject* RemoveHead();               // null when empty
    ZolObject* RemoveTail();               // null when empty
    ZolObject* RemoveAt(ZolPosition pos);  // pos must belong to this list
    void RemoveAll();
    // Removes the first item equal to obj; returns whether one was found. Linear.
    bool Remove(ZolObject* obj);
    ZolPosition Find(const ZolObject* obj) const;  // first position holding obj, or null
    // Inserts obj after pos (pos null: at the head) and returns the new position.
    ZolPosition InsertAfter(ZolPosition pos, ZolObject* obj);

    int GetCount() const { return m_count; }
    // Counts the structural changes (insertions and removals; SetAt is none), so that a table of
    // positions kept beside the list can tell whether it still holds.
    unsigned GetChangeCount() const { return m_changes; }
    bool IsEmpty() const { return m_count == 0; }
    ZolPosition GetHeadPosition() const { return m_head; }
    ZolPosition GetTailPosition() const { return m_tail; }
    ZolObject* GetHead() const { return m_head ? m_head->data : nullptr; }
    ZolObject* GetTail() const { return m_tail ? m_tail->data : nullptr; }
    static ZolObject* GetAt(ZolPosition pos) { return pos->data; }
    static void SetAt(ZolPosition pos, ZolObject* obj) { pos->data = obj; }
    // Returns the data at pos and moves pos to the next (previous) position.
    static ZolObject* GetNext(ZolPosition& pos) {
        ZolObject* d = pos->data;
        pos = pos->next;
        return d;
    }
    static ZolObject* GetPrev(ZolPosition& pos) {
        ZolObject* d = pos->data;
        pos = pos->prev;
        return d;
    }

    // Range-for support: for (ZolObject* o : list) ...
    struct iterator {
        ZolPosition pos;
        ZolObject* operator*() const { return pos->data; }
        iterator& operator++() {
            pos = pos->next;
            return *this;
        }
        bool operator!=(const iterator& o) const { return pos != o.pos; }
        bool operator==(const iterator& o) const { return pos == o.pos; }
    };
    iterator begin() const { return {m_head}; }
    iterator end() const { return {nullptr}; }

private:
    ZolListNode* m_head = nullptr;
    ZolListNode* m_tail = nullptr;
    int m_count = 0;
    unsigned m_changes = 0;  // fits beside m_count: the list stays 24 bytes
};

// Typed view over a list whose items are all of one kind: for (KMeshNode* n : Items<KMeshNode>(l)).
template <class T>
struct ZolItems {
    const ZolObList& list;
    struct iterator {
        ZolPosition pos;
        T* operator*() const { return static_cast<T*>(pos->data); }
        iterator& operator++() {
            pos = pos->next;
            return *this;
        }
        bool operator!=(const iterator& o) const { return pos != o.pos; }
    };
    iterator begin() const { return {list.GetHeadPosition()}; }
    iterator end() const { return {nullptr}; }
};
template <class T>
ZolItems<T> Items(const ZolObList& l) {
    return ZolItems<T>{l};
}
