/*
 * Splits one patch's faces into clusters grown from seed faces: each face takes the cluster of the
 * seed whose chain of face-centre steps reaches it first. Prepare computes face planes and centres
 * and clears the seeds, AddSeed records seed faces with their cluster numbers, and Grow runs one
 * heap expansion from all seeds together. Segmentation drives these for model m, with one seed per
 * filled feature slot. Faces carry the state in m_clusterDist and m_nRegion, and region 0 means
 * not reached.
 */
#include "crossparam/clustering/mcgim_segmentation.h"

#include <unordered_map>

#include "crossparam/clustering/clustering_cross_parameterization.h"
#include "kernel/geometry.h"
#include "kernel/progress.h"
#include "kernel/zol_heap.h"
#include "mesh/mesh_patch.h"

namespace {

constexpr double kUnreached = 1e10;

// The face across f's i-th edge; null on an open boundary.
KMeshFace* Across(const KMeshFace* f, int i) {
    const KMeshEdge* e = f->m_edges[i];
    if (!e) return nullptr;
    return f->m_edgeForward[i] == 1 ? e->m_pRightFace : e->m_pLeftFace;
}

double CentreDistance(const KMeshFace* a, const KMeshFace* b) { return Distance3(a->m_center, b->m_center); }

}  // namespace

void MCGIMSegmentation::Prepare() {
    for (KMeshPatch* patch : Items<KMeshPatch>(*m_pMeshList))
        for (KMeshFace* f : Items<KMeshFace>(patch->m_faceList)) {
            KeepProgressAlive();
            // Centres must be current before Grow, whose CentreDistance reads m_center.
            f->ComputePlane();
            f->ComputeCenter();
        }
    m_seedList.RemoveAll();
    m_seedClusters.clear();
}

bool MCGIMSegmentation::AddSeed(KMeshNode* node, int cluster) {
    // Only the node's first face can be its seed, so two nodes with the same first face clash and
    // the second is refused.
    KMeshFace* face = node ? static_cast<KMeshFace*>(node->m_faceList.GetHead()) : nullptr;
    if (!face || m_seedList.Find(face)) return false;
    m_seedList.AddTail(face);
    m_seedClusters.push_back(cluster);
    return true;
}

void MCGIMSegmentation::Grow(KMeshPatch* patch) {
    for (KMeshFace* f : Items<KMeshFace>(patch->m_faceList)) {
        // After this reset, a face whose region is still 0 when growing ends was reached by no
        // seed.
        f->m_clusterDist = kUnreached;
        f->m_nRegion = 0;
    }
    std::vector<KMeshFace*> seeds;
    size_t b = 0;
    for (KMeshFace* f : Items<KMeshFace>(m_seedList)) {
        f->m_clusterDist = 0.0;
        // m_seedClusters runs parallel to m_seedList, in AddSeed's order.
        f->m_nRegion = m_seedClusters[b++];
        seeds.push_back(f);
    }

    // One heap entry per face while it is queued, so that a shorter chain re-keys it in place.
    std::unordered_map<KMeshFace*, ZolHeapNode*> queued;
    queued.reserve(static_cast<size_t>(patch->GetFaceCount()));
    // A face is pushed only while its region is 0, and push sets its region to the cluster, so
    // with nonzero clusters each face takes at most one entry.
    std::vector<ZolHeapNode> entries(static_cast<size_t>(patch->GetFaceCount()) + 1);
    size_t used = 0;
    std::vector<ZolHeapNode*> extra;  // entries beyond the face count (never on a sound mesh)
    auto newEntry = [&]() -> ZolHeapNode* {
        if (used < entries.size()) return &entries[used++];
        extra.push_back(new ZolHeapNode);
        return extra.back();
    };
    ZolHeap heap(patch->GetFaceCount() > 0 ? patch->GetFaceCount() : 1, true);
    auto push = [&](KMeshFace* s, double d, int cluster) {
        s->m_clusterDist = d;
        s->m_nRegion = cluster;
        ZolHeapNode* entry = newEntry();
        entry->m_pAttachedObj = s;
        // The heap orders faces by the float-rounded key, while m_clusterDist keeps the double.
        entry->m_key = static_cast<float>(d);
        queued[s] = entry;
        heap.Insert(entry);
    };

    for (KMeshFace* p : seeds)
        for (int i = 0; i < p->m_nEdgeNum; ++i) {
            KMeshFace* s = Across(p, i);
            // A face next to two seeds keeps the first seed's cluster here; only a face taken from
            // the heap can later offer it a shorter chain.
            if (!s || s->m_nRegion != 0) continue;
            push(s, CentreDistance(p, s), p->m_nRegion);
        }
    while (!heap.IsEmpty()) {
        KeepProgressAlive();
        ZolHeapNode* top = heap.RemoveTop();
        KMeshFace* r = static_cast<KMeshFace*>(top->m_pAttachedObj);
        // Once out of queued, the face is never re-keyed or reassigned.
        queued.erase(r);
        const double d = r->m_clusterDist;
        const int c = r->m_nRegion;
        for (int i = 0; i < r->m_nEdgeNum; ++i) {
            KMeshFace* s = Across(r, i);
            if (!s) continue;
            // For example, r at 2.0 with s's centre 0.5 away gives 2.5, so a queued s at 3.0 drops
            // to 2.5 and joins r's cluster.
            const double nd = d + CentreDistance(r, s);
            if (s->m_nRegion == 0) {
                push(s, nd, c);
                continue;
            }
            auto it = queued.find(s);
            if (it != queued.end() && nd < s->m_clusterDist) {
                s->m_clusterDist = nd;
                s->m_nRegion = c;
                it->second->m_key = static_cast<float>(nd);
                heap.AdjustPosition(it->second);
            }
        }
    }
    // Pool entries die with the vector; only the extra ones came from new.
    for (ZolHeapNode* e : extra) delete e;
}

bool ClusteringCrossParameterization::Segmentation(int m) {
    Print("Starting the MCGIM mesh segmentation\n");
    ZolObList meshes;
    meshes.AddTail(m_pPatch[m]);
    MCGIMSegmentation segmentation(&meshes);
    segmentation.Prepare();
    bool ok = true;
    // Clusters are numbered by slot, so that every later stage can take cluster - 1 as the slot
    // even when slots between filled ones are empty.
    for (int j = 0; j < kFeatureSlotNum; ++j) {
        KMeshNode* n = m_fpNodes[m][j];
        if (!n) continue;
        // Numbering from j + 1 keeps 0 free for Grow's "not reached".
        if (!segmentation.AddSeed(n, j + 1)) {
            Print("ERROR: feature point %d of model %d has no face of its own to grow a cluster from\n", j + 1,
                  m + 1);
            Fail("feature point %d of model %d has no face of its own to grow a cluster from", j + 1, m + 1);
            ok = false;
        }
    }
    // A single refused seed skips growing entirely, yet the view is still refreshed.
    if (ok) segmentation.Grow(m_pPatch[m]);
    if (m_pView[m]) m_pView[m]->InvalidateDisplayLists();
    Print("The MCGIM mesh segmentation finished\n");
    return ok;
}
