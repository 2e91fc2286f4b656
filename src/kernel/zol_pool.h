#pragma once
// Fixed-size object pool for the mesh element classes. Meshes hold millions of nodes, edges
// and faces; taking them from large blocks saves the per-allocation overhead of malloc
// (about 16 bytes each) and most of its time. Freed slots are reused, blocks are kept until
// the process ends. Under AddressSanitizer the pool steps aside so that use-after-free and
// leaks stay visible.

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZOL_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOL_POOL_DISABLED 1
#endif
#endif

// Large blocks are aligned to 2 MB and offered to the kernel as huge pages: a mesh of a million
// faces touches about a gigabyte, and 4 KB page faults would dominate its first build.
// bytes is rounded up to what the block really holds, so that callers use all of it (a half
// used huge page still costs all 2 MB).
inline void* AllocateBlock(size_t& bytes) {
    constexpr size_t kHuge = size_t(2) << 20;
    void* block = nullptr;
    if (bytes >= kHuge) {
        bytes = (bytes + kHuge - 1) / kHuge * kHuge;
        block = std::aligned_alloc(kHuge, bytes);
#ifdef MADV_HUGEPAGE
        if (block) madvise(block, bytes, MADV_HUGEPAGE);
#endif
    } else {
        block = std::malloc(bytes);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

template <size_t Size>
class ZolFixedPool {
public:
    static void* Allocate() {
#ifdef ZOL_POOL_DISABLED
        return ::operator new(Size);
#else
        State& s = Get();
        if (s.free) {
            Slot* slot = s.free;
            s.free = slot->next;
            return slot;
        }
        // Carve fresh slots from the current block one at a time, so that memory is touched
        // only as it is used.
        if (s.bump == s.bumpEnd) s.Grow();
        return s.bump++;
#endif
    }
    static void Release(void* p) {
        if (!p) return;
#ifdef ZOL_POOL_DISABLED
        ::operator delete(p);
#else
        State& s = Get();
        Slot* slot = static_cast<Slot*>(p);
        slot->next = s.free;
        s.free = slot;
#endif
    }

private:
    union Slot {
        Slot* next;
        // The element classes hold doubles and pointers only: 8-byte alignment suffices and
        // keeps slots from being padded to 16.
        alignas(8) unsigned char bytes[Size];
    };
    struct State {
        Slot* free = nullptr;  // released slots
        Slot* bump = nullptr;  // next never-used slot of the current block
        Slot* bumpEnd = nullptr;
        size_t nextBlock = 256;
        void Grow() {
            size_t bytes = nextBlock * sizeof(Slot);
            bump = static_cast<Slot*>(AllocateBlock(bytes));
            bumpEnd = bump + bytes / sizeof(Slot);
            if (nextBlock < 65536) nextBlock *= 2;
        }
    };
    // Never destroyed, so objects freed during static destruction still find their pool.
    static State& Get() {
        static State* s = new State;
        return *s;
    }
};

// Adds pooled operator new / delete to a class: ZOL_POOLED(KMeshFace)
#define ZOL_POOLED(Class)                                                                   \
    static void* operator new(size_t n) {                                                   \
        return n == sizeof(Class) ? ZolFixedPool<sizeof(Class)>::Allocate() : ::operator new(n); \
    }                                                                                       \
    static void operator delete(void* p, size_t n) {                                        \
        if (n == sizeof(Class))                                                             \
            ZolFixedPool<sizeof(Class)>::Release(p);                                        \
        else                                                                                \
            ::operator delete(p);                                                           \
    }
