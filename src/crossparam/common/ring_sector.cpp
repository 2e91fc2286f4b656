/*
 * Sector locks are made in three steps: EnclosingCodes picks the two neighbouring paths,
 * RingItemsOutsideSector collects the ring items outside them, and LockItems marks those included.
 * After the path search, UnlockItems clears exactly the marks on that same list, so the lock and
 * unlock calls must be given the same list. IsConnected is separate: it runs a breadth-first
 * search over the feature points and keeps its state in their m_param and m_predList.
 */
#include "crossparam/common/ring_sector.h"

#include <cstdio>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/restricted_shortest_path.h"

namespace {

// Every node taking part gets this distance before the search; a reached node gets a hop count far
// below it.
constexpr double kFar = 100000000.0;

// Position of the first occurrence of v, or -1.
int IndexOf(const std::vector<int>& values, int v) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == v) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Example: from = {3, 7, 9, 12}, in = {12, 7} and code 9 give before 7 and after 12. The walk
// wraps round from. When code is the only entry of from, neither loop runs and the result is
// false.
bool EnclosingCodes(const std::vector<int>& from, const std::vector<int>& in, int code, int& before, int& after) {
    before = after = -1;
    const int at = IndexOf(from, code);
    if (at < 0) return false;
    const int n = static_cast<int>(from.size());
    for (int s = 1; s < n && before < 0; ++s)
        if (IndexOf(in, from[(at - s + n) % n]) >= 0) before = from[(at - s + n) % n];
    for (int s = 1; s < n && after < 0; ++s)
        if (IndexOf(in, from[(at + s) % n]) >= 0) after = from[(at + s) % n];
    return before >= 0 && after >= 0;
}

std::vector<ZolObject*> RingItemsOutsideSector(KMeshNode* x, int s, int before, int after) {
    std::vector<ZolObject*> items;
    ZolObList polygon;
    GetRingPolygon(x, polygon);
    // Each path is matched by the pair index of its two end slots and the path number held in its
    // link code. These are the values its nodes carry in m_nPathIndex and m_nPathNo.
    const int pathBefore = OrderedPair(s, LinkOther(before)), numberBefore = LinkNumber(before);
    const int pathAfter = OrderedPair(s, LinkOther(after)), numberAfter = LinkNumber(after);
    auto onPath = [](ZolObject* o, int path, int number) {
        if (o->m_nType != KIND_NODE) return false;
        const KMeshNode* r = static_cast<KMeshNode*>(o);
        return r->m_nPathIndex == path && r->m_nPathNo == number;
    };
    // Outside the sector from the start of the walk when the first path met is the one after it.
    bool on = false;
    // The stretch before the first path met wraps round to the end of the walk, so it lies outside
    // when that path is the one before. Example: the walk n1, B, n2, n3, A, n4, with B on path
    // before and A on path after, starts outside. It keeps n1, drops n2 and n3, and keeps n4.
    for (ZolObject* o : polygon)
        if (onPath(o, pathBefore, numberBefore) || onPath(o, pathAfter, numberAfter)) {
            on = onPath(o, pathBefore, numberBefore);
            break;
        }
    for (ZolObject* o : polygon) {
        if (onPath(o, pathBefore, numberBefore)) {
            on = false;
            continue;
        }
        if (onPath(o, pathAfter, numberAfter)) {
            on = true;
            continue;
        }
        // When neither path touches the ring, on stays false and nothing is collected.
        if (!on) continue;
        if (o->m_nType == KIND_NODE) {
            KMeshNode* r = static_cast<KMeshNode*>(o);
            // Nodes of other paths are left out, so only nodes on no path are locked.
            if (r->m_nPathIndex != -1) continue;
            if (r->m_bIncluded) std::printf("it is included!?\n");
            items.push_back(o);
        } else if (o->m_nType == KIND_EDGENODE) {
            items.push_back(o);
        }
    }
    return items;
}

void LockItems(std::vector<ZolObject*>& items, const std::function<void(ZolObject*)>& alreadyIncluded) {
    std::vector<ZolObject*> kept;
    for (ZolObject* o : items) {
        if (o->m_nType == KIND_NODE) {
            KMeshNode* r = static_cast<KMeshNode*>(o);
            // Items that are already included are not kept in the list, so UnlockItems later
            // clears only the marks this call set.
            if (r->m_bIncluded) {
                if (alreadyIncluded) alreadyIncluded(o);
                continue;
            }
            r->m_bIncluded = 1;
        } else {
            // Any item that is not a node is treated as an edge node.
            auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(o);
            if (en->m_bIncluded) {
                if (alreadyIncluded) alreadyIncluded(o);
                continue;
            }
            en->m_bIncluded = 1;
        }
        kept.push_back(o);
    }
    items.swap(kept);
}

void UnlockItems(std::vector<ZolObject*>& items, const std::function<void(ZolObject*)>& notIncluded) {
    for (ZolObject* o : items) {
        if (o->m_nType == KIND_NODE) {
            KMeshNode* r = static_cast<KMeshNode*>(o);
            // An item found without its mark is reported and then cleared like the rest.
            if (!r->m_bIncluded && notIncluded) notIncluded(o);
            r->m_bIncluded = 0;
        } else {
            auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(o);
            if (!en->m_bIncluded && notIncluded) notIncluded(o);
            en->m_bIncluded = 0;
        }
    }
    items.clear();
}

bool IsConnected(KMeshPatch* patch, KMeshNode* const nodes[kFeatureSlotNum], KMeshNode* a, KMeshNode* b,
                 const NeighbourSlots& neighbours) {
    for (int j = 0; j < kFeatureSlotNum; ++j)
        if (KMeshNode* n = nodes[j]) {
            // The breadth-first search writes only these nodes' scratch.
            NoteSearchScratchWritten(patch, n);
            // m_param[0] holds the hop count from a, and m_param[1] is the visited flag (1 once
            // reached).
            n->m_param[0] = kFar;
            n->m_param[1] = 0.0;
            n->m_predList.RemoveAll();
        }
    // The scratch of every node taking part is reset even when this returns false for a null end.
    if (!a || !b) return false;
    a->m_param[0] = 0.0;
    a->m_param[1] = 1.0;
    std::vector<KMeshNode*> layer = {a};
    std::vector<int> slots;
    while (!layer.empty()) {
        std::vector<KMeshNode*> next;
        for (KMeshNode* p : layer) {
            slots.clear();
            neighbours(p, slots);
            for (int slot : slots) {
                // Slots out of range, or with no node in nodes, are skipped, so the search never
                // leaves the nodes taking part.
                if (slot < 0 || slot >= kFeatureSlotNum) continue;
                KMeshNode* n = nodes[slot];
                if (!n || n->m_param[1] > 0.5) continue;
                n->m_param[1] = 1.0;
                n->m_param[0] = p->m_param[0] + 1.0;
                n->m_predList.RemoveAll();
                n->m_predList.AddTail(p);
                // The search stops as soon as b is labelled; b's m_predList holds its predecessor,
                // and the tree stays for the caller.
                if (n == b) return true;
                next.push_back(n);
            }
        }
        layer.swap(next);
    }
    // This is reached only when the layers run out. It is true when b is a, since a is marked
    // visited at the start.
    return b->m_param[1] > 0.5;
}
