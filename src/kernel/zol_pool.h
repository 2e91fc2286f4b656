#pragma once
// Fixed-size object pool for the mesh element classes. Meshes hold millions of nodes, edges
// and faces; taking them from large blocks saves the per-allocation overhead of malloc
// (about 16 bytes each) and most of its time. Freed slots are reused, blocks are kept until
// the process ends. Under AddressSanitizer the pool steps aside so that use-after-free and
// leaks stay visible.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ZOL_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOL_POOL_DISABLED 1
#endif
#endif

template <size_t Size>
class ZolFixedPool {
public:
    static void* Allocate() {
#ifdef ZOL_POOL_DISABLED
        return ::operator new(Size);
#else
        State& s = Get();
        if (!s.free) s.Grow();
        Slot* slot = s.free;
        s.free = slot->next;
        return slot;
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
        alignas(std::max_align_t) unsigned char bytes[Size];
    };
    struct State {
        Slot* free = nullptr;
        size_t nextBlock = 256;
        void Grow() {
            auto* block = static_cast<Slot*>(std::malloc(nextBlock * sizeof(Slot)));
            if (!block) throw std::bad_alloc();
            for (size_t i = 0; i < nextBlock; ++i) {
                block[i].next = free;
                free = &block[i];
            }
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
