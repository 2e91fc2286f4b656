#pragma once
// Block arrays and the position-tracking minimum heap of the geodesic field.
//
// IndexArray<T> grows in blocks of 256 elements that never move once allocated, so pointers
// and references to elements stay valid across Resize. Access is 1-based through At(k).
// An out-of-range At prints "Index Array Out of Bounds, Size : %d, Index : %d" (and
// "BLOCKS isn't Valid" when nothing was ever allocated) and hands back a per-array spare
// element, reset to its initial value, so nothing outside the array is read or written.
//
// MinObjHeap orders MQD_OBJECT records of one IndexArray by m_key; every record knows its
// heap position (m_nHeapPos), so a lowered key is restored in place with Update.

#include <cstdio>
#include <cstdlib>
#include <new>

struct MQD_OBJECT {
    virtual ~MQD_OBJECT() = default;

    int m_nID = -1;       // 1-based number of the thing the record stands for
    int m_nHeapPos = -1;  // position in the heap's item array, -1 when not queued
    double m_key = 10000000.0;
};

template <class T>
class IndexArray {
public:
    struct Block {
        unsigned char m_bOwner;  // 1: the block starts a chunk that Clear frees
        T* m_pData;
    };

    IndexArray() = default;
    virtual ~IndexArray() { Clear(); }
    IndexArray(const IndexArray&) = delete;
    IndexArray& operator=(const IndexArray&) = delete;

    Block* m_blocks = nullptr;
    int m_nBlockNum = 0;
    int m_nShift = 8;
    int m_nSize = 0;
    int m_nMask = 255;

    int GetSize() const { return m_nSize; }

    // Makes n elements valid (a negative n counts as 0). Growth allocates one chunk for all new
    // blocks; existing blocks stay where they are. Class types are constructed, plain types
    // are left uninitialised.
    void Resize(int n) {
        if (n < 0) n = 0;
        const int blockSize = 1 << m_nShift;
        if (n >= blockSize * m_nBlockNum) {
            const int needed = static_cast<int>((static_cast<long long>(n) + blockSize - 1) / blockSize);
            if (needed > m_nBlockNum) {
                Block* table = new Block[needed];
                for (int b = 0; b < m_nBlockNum; ++b) table[b] = m_blocks[b];
                T* chunk = new T[static_cast<size_t>(blockSize) * (needed - m_nBlockNum)];
                for (int b = m_nBlockNum; b < needed; ++b) {
                    table[b].m_bOwner = (b == m_nBlockNum) ? 1 : 0;
                    table[b].m_pData = chunk + static_cast<size_t>(blockSize) * (b - m_nBlockNum);
                }
                delete[] m_blocks;
                m_blocks = table;
                m_nBlockNum = needed;
            }
        }
        m_nSize = n;
    }

    // Element k - 1 (k counts from 1).
    T& At(int k) {
        const bool outOfRange = static_cast<unsigned>(k - 1) >= static_cast<unsigned>(m_nSize);
        if (outOfRange) std::printf("Index Array Out of Bounds, Size : %d, Index : %d", m_nSize, k - 1);
        if (!m_blocks) std::printf("BLOCKS isn't Valid");
        if (outOfRange || !m_blocks) {
            m_spare = T();
            return m_spare;
        }
        const int i = k - 1;
        return m_blocks[i >> m_nShift].m_pData[i & m_nMask];
    }
    bool IsValidIndex(int k) const { return k >= 1 && k <= m_nSize && m_blocks; }

    // Frees every chunk and the block table; size 0.
    void Clear() {
        for (int b = 0; b < m_nBlockNum; ++b)
            if (m_blocks[b].m_bOwner) delete[] m_blocks[b].m_pData;
        delete[] m_blocks;
        m_blocks = nullptr;
        m_nBlockNum = 0;
        m_nSize = 0;
    }

private:
    T m_spare{};
};

class MinObjHeap {
public:
    // capacity below 2 gives 1; records is not owned.
    MinObjHeap(int capacity, IndexArray<MQD_OBJECT>* records)
        : m_nCapacity(capacity < 2 ? 1 : capacity),
          m_nLast(-1),
          m_items(new int[m_nCapacity]),
          m_pRecords(records) {}
    virtual ~MinObjHeap() { delete[] m_items; }
    MinObjHeap(const MinObjHeap&) = delete;
    MinObjHeap& operator=(const MinObjHeap&) = delete;

    int m_nCapacity;
    int m_nLast;
    int* m_items;
    IndexArray<MQD_OBJECT>* m_pRecords;

    bool IsEmpty() const { return m_nLast < 0; }

    // Queues record r (1-based position in the record array). A number outside the records is
    // reported by the array's message and not queued.
    void Insert(int r) {
        if (!m_items || !m_pRecords) return;
        if (!m_pRecords->IsValidIndex(r)) {
            m_pRecords->At(r);
            return;
        }
        if (m_nLast + 1 == m_nCapacity) {
            int* grown = new (std::nothrow) int[2 * static_cast<size_t>(m_nCapacity)];
            if (!grown) {
                std::printf("ERROR: out of memory (MinObjHeap)\n");
                std::abort();
            }
            for (int i = 0; i <= m_nLast; ++i) grown[i] = m_items[i];
            delete[] m_items;
            m_items = grown;
            m_nCapacity *= 2;
        }
        ++m_nLast;
        m_items[m_nLast] = r;
        m_pRecords->At(r).m_nHeapPos = m_nLast;
        SiftUp(m_nLast);
    }

    // Restores the order after the key of the record at heap position p was lowered.
    void Update(int p) {
        if (p >= 0 && p <= m_nLast) SiftUp(p);
    }

    // Takes the record with the smallest key; false, r untouched, when empty. The popped record
    // keeps its m_nHeapPos; the caller resets it.
    bool Pop(int& r) {
        if (m_nLast < 0) return false;
        r = m_items[0];
        m_items[0] = m_items[m_nLast];
        Record(0).m_nHeapPos = 0;
        --m_nLast;
        SiftDown();
        return true;
    }

private:
    MQD_OBJECT& Record(int pos) { return m_pRecords->At(m_items[pos]); }

    // Strict comparisons: equal keys never pass each other.
    void SiftUp(int p) {
        const int moving = m_items[p];
        const double key = m_pRecords->At(moving).m_key;
        while (p > 0) {
            const int parent = (p - 1) / 2;
            if (!(key < Record(parent).m_key)) break;
            m_items[p] = m_items[parent];
            Record(p).m_nHeapPos = p;
            p = parent;
        }
        m_items[p] = moving;
        m_pRecords->At(moving).m_nHeapPos = p;
    }

    void SiftDown() {
        if (m_nLast < 0) return;
        int p = 0;
        const int moving = m_items[0];
        const double key = m_pRecords->At(moving).m_key;
        for (;;) {
            int child = 2 * p + 1;
            if (child > m_nLast) break;
            if (child + 1 <= m_nLast && Record(child + 1).m_key < Record(child).m_key) ++child;
            if (!(Record(child).m_key < key)) break;
            m_items[p] = m_items[child];
            Record(p).m_nHeapPos = p;
            p = child;
        }
        m_items[p] = moving;
        m_pRecords->At(moving).m_nHeapPos = p;
    }
};
