#include "paths/restricted_shortest_path.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"
#include "paths/mesh_refinement.h"
#include "support/mesh_check.h"
#include "support/shapes.h"

namespace {

// A sample model read by the OBJ importer; false when the samples are not there.
bool LoadSample(KMeshPatch& p, const std::string& path) {
    return std::filesystem::exists(path) && p.InputOBJFile(path.c_str()) && p.GetFaceCount() > 0;
}

std::vector<KMeshNode*> NodeTable(const KMeshPatch& p) {
    std::vector<KMeshNode*> t;
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) t.push_back(n);
    return t;
}
std::vector<KMeshEdge*> EdgeTable(const KMeshPatch& p) {
    std::vector<KMeshEdge*> t;
    for (KMeshEdge* e : Items<KMeshEdge>(p.m_edgeList)) t.push_back(e);
    return t;
}
std::vector<ZolObject*> ToVector(const ZolObList& l) {
    std::vector<ZolObject*> v;
    for (ZolObject* o : l) v.push_back(o);
    return v;
}

// Independent reference: binary-heap Dijkstra over the node graph with Euclidean weights.
// mayCross(u, v, e) says whether the step u -> v along e is allowed; expand(v) whether paths may
// continue from v. Returns distances indexed by m_nIndex - 1 (infinity when unreached).
std::vector<double> TextbookDijkstra(const KMeshPatch& p, KMeshNode* start,
                                     const std::function<bool(KMeshNode*, KMeshNode*, KMeshEdge*)>& mayCross,
                                     const std::function<bool(KMeshNode*)>& expand) {
    std::vector<KMeshNode*> nodes = NodeTable(p);
    std::vector<double> dist(nodes.size(), INFINITY);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    dist[start->m_nIndex - 1] = 0;
    q.push({0.0, start->m_nIndex - 1});
    while (!q.empty()) {
        auto [d, i] = q.top();
        q.pop();
        if (d > dist[i]) continue;
        KMeshNode* u = nodes[i];
        if (u != start && !expand(u)) continue;
        for (KMeshEdge* e : Items<KMeshEdge>(u->m_edgeList)) {
            KMeshNode* v = e->GetOtherNode(u);
            if (!mayCross(u, v, e)) continue;
            double nd = d + Distance(u, v);
            if (nd < dist[v->m_nIndex - 1]) {
                dist[v->m_nIndex - 1] = nd;
                q.push({nd, v->m_nIndex - 1});
            }
        }
    }
    return dist;
}

double PolylineLength(const ZolObList& path) {
    double len = 0;
    const ZolObject* prev = nullptr;
    for (ZolObject* o : path) {
        if (prev) len += Distance(prev, o);
        prev = o;
    }
    return len;
}

bool IsIncluded(ZolObject* o) {
    return o->m_nType == KIND_NODE ? static_cast<KMeshNode*>(o)->m_bIncluded
                                   : static_cast<BRV_ATTRIB_EDGENODE*>(o)->m_bIncluded;
}

// Face holds a path vertex: a corner, or an edge node on one of its edges.
bool FaceHolds(const KMeshFace* f, ZolObject* v) {
    if (v->m_nType == KIND_NODE) return f->HasNode(static_cast<KMeshNode*>(v));
    const KMeshEdge* e = static_cast<BRV_ATTRIB_EDGENODE*>(v)->m_pEdge;
    for (int k = 1; k <= f->m_nEdgeNum; ++k)
        if (f->GetEdge(k) == e) return true;
    return false;
}
std::vector<KMeshFace*> FacesHolding(const KMeshPatch& p, const std::vector<ZolObject*>& vs) {
    std::vector<KMeshFace*> out;
    for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) {
        bool all = true;
        for (ZolObject* v : vs) all = all && FaceHolds(f, v);
        if (all) out.push_back(f);
    }
    return out;
}

// A path over the surface: start to end, every segment inside one triangle (so it stays on the
// surface), no two consecutive segments inside one triangle, nothing included passed through.
::testing::AssertionResult IsStraightSurfacePath(const KMeshPatch& p, const ZolObList& path, KMeshNode* start,
                                                 KMeshNode* end) {
    std::vector<ZolObject*> v = ToVector(path);
    if (v.size() < 2 || v.front() != start || v.back() != end)
        return ::testing::AssertionFailure() << "path does not run from start to end";
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if (FacesHolding(p, {v[i], v[i + 1]}).empty())
            return ::testing::AssertionFailure() << "segment " << i << " leaves the surface";
    for (size_t i = 0; i + 2 < v.size(); ++i)
        if (!FacesHolding(p, {v[i], v[i + 1], v[i + 2]}).empty())
            return ::testing::AssertionFailure()
                   << "segments " << i << " and " << i + 1 << " share a triangle";
    for (size_t i = 1; i + 1 < v.size(); ++i)
        if (IsIncluded(v[i])) return ::testing::AssertionFailure() << "passes included vertex " << i;
    return ::testing::AssertionSuccess();
}

void AddEdgeNodes(KMeshPatch& p, int perEdge) {
    for (KMeshEdge* e : Items<KMeshEdge>(p.m_edgeList))
        for (int i = 1; i <= perEdge; ++i) {
            auto* en = new BRV_ATTRIB_EDGENODE;
            en->m_t = double(i) / (perEdge + 1);
            en->m_nVirtual = i;
            en->m_pEdge = e;
            e->m_edgeNodeList.AddTail(en);
        }
}

struct MeshCase {
    const char* name;
    std::function<void(KMeshPatch&)> make;
};
std::vector<MeshCase> BuiltInMeshes() {
    return {{"octahedron", shapes::MakeOctahedron},
            {"icosphere", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 3, 0.4); }},
            {"torus", [](KMeshPatch& p) { shapes::MakeTorus(p, 23, 9); }}};
}

std::string SamplePath(const char* pair, const char* file) {
    return std::string(KELVARINO_SAMPLES_DIR) + "/" + pair + "/" + file;
}

void ExpectOneToOneMatchesTextbook(KMeshPatch& p, int pairs, unsigned seed) {
    std::vector<KMeshNode*> nodes = NodeTable(p);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(nodes.size()) - 1);
    auto any = [](KMeshNode*, KMeshNode*, KMeshEdge*) { return true; };
    auto always = [](KMeshNode*) { return true; };
    for (int i = 0; i < pairs; ++i) {
        KMeshNode* s = nodes[pick(rng)];
        KMeshNode* t = nodes[pick(rng)];
        if (s == t) continue;
        double ref = TextbookDijkstra(p, s, any, always)[t->m_nIndex - 1];
        ZolObList path;
        double len = -1;
        ASSERT_TRUE(Dijkstra_restricted_ShortestPath_1to1(&p, s, t, path, len));
        EXPECT_NEAR(len, ref, 1e-9 * (1 + ref));
        EXPECT_NEAR(PolylineLength(path), len, 1e-9 * (1 + ref));
        ASSERT_GE(path.GetCount(), 2);
        EXPECT_EQ(path.GetHead(), s);
        EXPECT_EQ(path.GetTail(), t);
        std::vector<ZolObject*> v = ToVector(path);
        for (size_t k = 0; k + 1 < v.size(); ++k)
            EXPECT_NE(FindEdge(static_cast<KMeshNode*>(v[k]), static_cast<KMeshNode*>(v[k + 1])), nullptr);
    }
}

}  // namespace

TEST(OneToOne, LengthEqualsTextbookDijkstra) {
    for (const MeshCase& c : BuiltInMeshes()) {
        SCOPED_TRACE(c.name);
        KMeshPatch p;
        c.make(p);
        ExpectOneToOneMatchesTextbook(p, 25, 7);
    }
}

TEST(OneToOne, LengthEqualsTextbookDijkstraOnSamples) {
    const char* pairs[] = {"a_cow_bull", "gt-dino", "f2_blobby_sphere"};
    int loaded = 0;
    for (const char* pair : pairs)
        for (const char* file : {"model1.obj", "model2.obj"}) {
            KMeshPatch p;
            if (!LoadSample(p, SamplePath(pair, file))) continue;
            SCOPED_TRACE(SamplePath(pair, file));
            ++loaded;
            ExpectOneToOneMatchesTextbook(p, 4, 11);
        }
    if (!loaded) GTEST_SKIP() << "sample pairs not found in " << KELVARINO_SAMPLES_DIR;
}

// Random included nodes and edges: the search agrees with a reference that applies the same
// rules (an included node is never passed through but may be the end; an included edge is never
// crossed except into the end) and never passes an obstacle.
TEST(OneToOne, HonoursObstaclesAndStillReachesAnIncludedEnd) {
    KMeshPatch p;
    shapes::MakeIcosphere(p, 3, 0.4);
    std::vector<KMeshNode*> nodes = NodeTable(p);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coin(0, 1);
    for (KMeshNode* n : nodes) n->m_bIncluded = coin(rng) < 0.12;
    for (KMeshEdge* e : EdgeTable(p)) e->m_bIncluded = coin(rng) < 0.12;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(nodes.size()) - 1);
    int found = 0, includedEnds = 0;
    for (int i = 0; i < 60; ++i) {
        KMeshNode* s = nodes[pick(rng)];
        KMeshNode* t = nodes[pick(rng)];
        if (s == t) continue;
        auto mayCross = [&](KMeshNode*, KMeshNode* v, KMeshEdge* e) {
            return v == t || (!v->m_bIncluded && !e->m_bIncluded);
        };
        auto expand = [&](KMeshNode* v) { return v != t; };
        const double ref = TextbookDijkstra(p, s, mayCross, expand)[t->m_nIndex - 1];
        ZolObList path;
        path.AddTail(s);  // must survive a failed search
        double len = -7;
        const bool ok = Dijkstra_restricted_ShortestPath_1to1(&p, s, t, path, len);
        ASSERT_EQ(ok, std::isfinite(ref));
        if (!ok) {
            EXPECT_EQ(path.GetCount(), 1);
            EXPECT_EQ(len, -7);
            continue;
        }
        ++found;
        includedEnds += t->m_bIncluded;
        EXPECT_NEAR(len, ref, 1e-9 * (1 + ref));
        std::vector<ZolObject*> v = ToVector(path);
        for (size_t k = 1; k + 1 < v.size(); ++k) EXPECT_FALSE(IsIncluded(v[k]));
        for (size_t k = 0; k + 2 < v.size(); ++k)
            EXPECT_FALSE(
                FindEdge(static_cast<KMeshNode*>(v[k]), static_cast<KMeshNode*>(v[k + 1]))->m_bIncluded);
    }
    EXPECT_GT(found, 20);
    EXPECT_GT(includedEnds, 0);
}

TEST(OneToOne, FailsWithoutTouchingTheOutputs) {
    KMeshPatch p;
    shapes::MakeIcosphere(p, 2);
    KMeshNode* start = p.GetNodeByIndex(1);
    KMeshNode* end = p.GetNodeByIndex(50);
    ZolObList path;
    path.AddTail(end);
    double len = 42;

    // Start equal to end.
    EXPECT_FALSE(Dijkstra_restricted_ShortestPath_1to1(&p, start, start, path, len));
    EXPECT_TRUE(start->m_predList.IsEmpty());

    // End enclosed by included edges: every edge leaving its one-ring is an obstacle.
    ZolObList ring;
    end->GetRingNodes(ring);
    ASSERT_GT(ring.GetCount(), 3);
    for (KMeshNode* r : Items<KMeshNode>(ring))
        for (KMeshEdge* e : Items<KMeshEdge>(r->m_edgeList))
            if (e->GetOtherNode(r) != end) e->m_bIncluded = 1;
    // ...except between ring nodes themselves, which does not open a way in.
    for (KMeshNode* r : Items<KMeshNode>(ring))
        for (KMeshEdge* e : Items<KMeshEdge>(r->m_edgeList))
            if (ring.Find(e->GetOtherNode(r))) e->m_bIncluded = 0;
    EXPECT_FALSE(Dijkstra_restricted_ShortestPath_1to1(&p, start, end, path, len));
    EXPECT_EQ(path.GetCount(), 1);
    EXPECT_EQ(path.GetHead(), end);
    EXPECT_EQ(len, 42);
}

// 1-to-N from one feature point, then paths to the others: exact distances where feature points
// are ends only, and no path through a third feature point.
TEST(OneToN, BacktracksEndAtFeaturePointsAndNeverPassThem) {
    KMeshPatch p;
    shapes::MakeIcosphere(p, 3, 0.4);
    std::vector<KMeshNode*> nodes = NodeTable(p);
    std::mt19937 rng(5);
    std::shuffle(nodes.begin(), nodes.end(), rng);
    std::vector<KMeshNode*> features(nodes.begin(), nodes.begin() + 12);
    for (size_t i = 0; i < features.size(); ++i) features[i]->m_nFeatureIndex = static_cast<int>(i);
    for (size_t i = 12; i < 40; ++i) nodes[i]->m_bIncluded = 1;
    KMeshNode* a = features[0];

    Dijkstra_restricted_ShortestPath_1toN(a, &p);
    auto mayCross = [](KMeshNode*, KMeshNode* v, KMeshEdge*) {
        return v->m_nFeatureIndex != -1 || !v->m_bIncluded;
    };
    auto expand = [](KMeshNode* v) { return v->m_nFeatureIndex == -1; };
    std::vector<double> ref = TextbookDijkstra(p, a, mayCross, expand);
    for (KMeshNode* n : Items<KMeshNode>(p.m_nodeList)) {
        const double r = ref[n->m_nIndex - 1];
        if (std::isfinite(r))
            EXPECT_NEAR(n->m_param[0], r, 1e-9 * (1 + r));
        else
            EXPECT_EQ(n->m_param[0], 1e8);
    }
    for (size_t i = 1; i < features.size(); ++i) {
        KMeshNode* b = features[i];
        ZolObList path;
        double len = 0;
        ASSERT_EQ(Dijkstra_restricted_ShortestPath_1toN_Backtrack(path, b, a, len),
                  std::isfinite(ref[b->m_nIndex - 1]));
        if (path.IsEmpty()) continue;
        EXPECT_EQ(path.GetHead(), a);
        EXPECT_EQ(path.GetTail(), b);
        EXPECT_NEAR(len, PolylineLength(path), 1e-9);
        std::vector<ZolObject*> v = ToVector(path);
        for (size_t k = 1; k + 1 < v.size(); ++k) {
            EXPECT_EQ(static_cast<KMeshNode*>(v[k])->m_nFeatureIndex, -1);
            EXPECT_FALSE(IsIncluded(v[k]));
        }
        // A second extraction to the same end gives the same path.
        ZolObList again;
        double len2 = 0;
        ASSERT_TRUE(Dijkstra_restricted_ShortestPath_1toN_Backtrack(again, b, a, len2));
        EXPECT_EQ(ToVector(again), v);
    }

    // Backtracking as if the search had started at another node.
    ZolObList path;
    path.AddTail(a);
    double len = 5;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Dijkstra_restricted_ShortestPath_1toN_Backtrack(path, features[2], features[1], len));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "(Dijkstra_restricted_ShortestPath_1toN_Backtrack)ERROR: StartNode is not the same.\n");
    EXPECT_EQ(path.GetCount(), 1);
    EXPECT_EQ(len, 5);
}

// Edge-node paths on meshes carrying edge nodes, with obstacles: never longer than the
// node-only path, straight (no two segments in one triangle), on the surface, no obstacle passed.
TEST(EdgeNode, PathsAreStraightSurfacePathsNoLongerThanNodePaths) {
    for (const MeshCase& c : BuiltInMeshes()) {
        SCOPED_TRACE(c.name);
        KMeshPatch p;
        c.make(p);
        AddEdgeNodes(p, 2);
        std::vector<KMeshNode*> nodes = NodeTable(p);
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> coin(0, 1);
        const bool obstacles = nodes.size() > 50;
        if (obstacles) {
            for (KMeshNode* n : nodes) n->m_bIncluded = coin(rng) < 0.05;
            for (KMeshEdge* e : EdgeTable(p)) {
                e->m_bIncluded = coin(rng) < 0.05;
                for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList))
                    en->m_bIncluded = coin(rng) < 0.1;
            }
        }
        std::uniform_int_distribution<int> pick(0, static_cast<int>(nodes.size()) - 1);
        int found = 0;
        for (int i = 0; i < 20; ++i) {
            KMeshNode* s = nodes[pick(rng)];
            KMeshNode* t = nodes[pick(rng)];
            if (s == t || s->m_bIncluded) continue;
            ZolObList nodePath, path;
            double nodeLen = 0, len = 0;
            const bool nodeOk = Dijkstra_restricted_ShortestPath_1to1(&p, s, t, nodePath, nodeLen);
            const bool ok = Dijkstra_restricted_ShortestPath_EdgeNode(&p, s, t, path, len, -1, -1);
            if (nodeOk) {
                ASSERT_TRUE(ok);
                EXPECT_LE(len, nodeLen + 1e-9);
            }
            if (!ok) continue;
            ++found;
            EXPECT_TRUE(IsStraightSurfacePath(p, path, s, t));
            EXPECT_LE(PolylineLength(path), len + 1e-9);
        }
        EXPECT_GT(found, 5);
    }
}

// Faces get regions 1 (north), 2 (south) and 3 (a band around the equator).
TEST(EdgeNode, RegionRestriction) {
    KMeshPatch p;
    shapes::MakeIcosphere(p, 3, 0.3);
    AddEdgeNodes(p, 1);
    for (KMeshFace* f : Items<KMeshFace>(p.m_faceList))
        f->m_nRegion = f->m_center[2] > 0.25 ? 1 : (f->m_center[2] < -0.25 ? 2 : 3);
    auto allFaces = [&](KMeshNode* n, int region) {
        for (KMeshFace* f : Items<KMeshFace>(n->m_faceList))
            if (f->m_nRegion != region) return false;
        return true;
    };
    std::vector<KMeshNode*> north, south, band;
    for (KMeshNode* n : NodeTable(p)) {
        if (allFaces(n, 1)) north.push_back(n);
        if (allFaces(n, 2)) south.push_back(n);
        if (allFaces(n, 3)) band.push_back(n);
    }
    ASSERT_FALSE(north.empty());
    ASSERT_FALSE(band.empty());
    ZolObList path;
    double len = 0;
    // Regions 1 and 2 (a = 0, b = 1) do not touch: no way across the band.
    EXPECT_FALSE(Dijkstra_restricted_ShortestPath_EdgeNode(&p, north[0], south.back(), path, len, 0, 1));
    EXPECT_TRUE(Dijkstra_restricted_ShortestPath_EdgeNode(&p, north[0], south.back(), path, len, -1, 1));

    // Regions 1 and 3: the path stays off anything lying wholly in region 2.
    std::mt19937 rng(1);
    std::vector<KMeshNode*> targets = band;
    targets.insert(targets.end(), north.begin(), north.end());
    int checked = 0;
    for (int i = 0; i < 15; ++i) {
        KMeshNode* s = north[rng() % north.size()];
        KMeshNode* t = targets[rng() % targets.size()];
        if (s == t) continue;
        ASSERT_TRUE(Dijkstra_restricted_ShortestPath_EdgeNode(&p, s, t, path, len, 0, 2));
        std::vector<ZolObject*> v = ToVector(path);
        for (size_t k = 1; k + 1 < v.size(); ++k) {
            if (v[k]->m_nType == KIND_NODE) {
                EXPECT_FALSE(allFaces(static_cast<KMeshNode*>(v[k]), 2));
            } else {
                KMeshEdge* e = static_cast<BRV_ATTRIB_EDGENODE*>(v[k])->m_pEdge;
                EXPECT_FALSE(e->m_pLeftFace->m_nRegion == 2 && e->m_pRightFace->m_nRegion == 2);
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// Faults of the mesh stop the search with a message and leave the outputs alone.
TEST(EdgeNode, MeshFaultsFailWithAMessage) {
    {
        // Region test at an edge with a missing face.
        KMeshPatch p;
        shapes::MakeTwoTriangleStrip(p);
        for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) f->m_nRegion = 1;
        ZolObList path;
        double len = 3;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Dijkstra_restricted_ShortestPath_EdgeNode(&p, p.GetNodeByIndex(1), p.GetNodeByIndex(3),
                                                               path, len, 0, 0));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "(Dijkstra_restricted_ShortestPath_EdgeNode)ERROR: no face on one side of an edge.\n");
        EXPECT_TRUE(path.IsEmpty());
        EXPECT_EQ(len, 3);
        // Without the restriction an open mesh is searched normally.
        EXPECT_TRUE(Dijkstra_restricted_ShortestPath_EdgeNode(&p, p.GetNodeByIndex(1), p.GetNodeByIndex(3),
                                                              path, len, -1, -1));
    }
    {
        // A face whose edges all touch the start node has no opposite edge.
        KMeshPatch p;
        shapes::MakeTetrahedron(p);
        KMeshNode* u = p.GetNodeByIndex(1);
        KMeshFace* f = static_cast<KMeshFace*>(u->m_faceList.GetHead());
        int opposite = -1, other = -1;
        for (int k = 0; k < 3; ++k) (f->m_edges[k]->HasNode(u) ? other : opposite) = k;
        KMeshEdge* saved = f->m_edges[opposite];
        f->m_edges[opposite] = f->m_edges[other];
        ZolObList path;
        double len = 3;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(
            Dijkstra_restricted_ShortestPath_EdgeNode(&p, u, p.GetNodeByIndex(4), path, len, -1, -1));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: no such edge?\n");
        EXPECT_TRUE(path.IsEmpty());
        f->m_edges[opposite] = saved;
    }
}

// Strip path 0-1-2-3 as the search would leave it. Segments 0-1 and 1-2 share a triangle, so 1
// goes; then 0-2 and 2-3 share the other one, so 2 goes too: one segment along edge 0-3.
TEST(EdgeNode, BacktrackMergesSegmentsInOneTriangle) {
    KMeshPatch p;
    shapes::MakeTwoTriangleStrip(p);
    KMeshNode* n[4];
    for (int i = 0; i < 4; ++i) {
        n[i] = p.GetNodeByIndex(i + 1);
        n[i]->m_param[0] = 1e8;
        n[i]->m_predList.RemoveAll();
    }
    n[0]->m_param[0] = 0;
    n[1]->m_predList.AddTail(n[0]);
    n[2]->m_predList.AddTail(n[1]);
    n[3]->m_predList.AddTail(n[2]);
    n[3]->m_predList.AddTail(n[3]);
    n[3]->m_param[0] = 3.0;
    ZolObList path;
    double len = 0;
    ASSERT_TRUE(Dijkstra_restricted_ShortestPath_EdgeNode_Backtrack(n[0], n[3], path, len));
    EXPECT_EQ(ToVector(path), (std::vector<ZolObject*>{n[0], n[3]}));
    EXPECT_EQ(len, 3.0);

    // A broken predecessor chain (stale scratch) is refused, the outputs untouched.
    n[1]->m_predList.RemoveAll();
    n[1]->m_predList.AddTail(n[2]);
    EXPECT_FALSE(Dijkstra_restricted_ShortestPath_EdgeNode_Backtrack(n[0], n[3], path, len));
    EXPECT_EQ(path.GetCount(), 2);
}

// Refinement deletes edges with their edge nodes and leaves stale scratch behind; searches in
// between refinements still agree with the reference and stay valid.
TEST(EdgeNode, SearchesStayCorrectAcrossRefinements) {
    KMeshPatch p;
    shapes::MakeIcosphere(p, 2, 0.3);
    AddEdgeNodes(p, 1);
    std::mt19937 rng(21);
    for (int round = 0; round < 40; ++round) {
        std::vector<KMeshNode*> nodes = NodeTable(p);
        KMeshNode* s = nodes[rng() % nodes.size()];
        KMeshNode* t = nodes[rng() % nodes.size()];
        if (s != t) {
            ZolObList path;
            double len = 0, nodeLen = 0;
            ASSERT_TRUE(Dijkstra_restricted_ShortestPath_EdgeNode(&p, s, t, path, len, -1, -1));
            EXPECT_TRUE(IsStraightSurfacePath(p, path, s, t));
            ASSERT_TRUE(Dijkstra_restricted_ShortestPath_1to1(&p, s, t, path, nodeLen));
            EXPECT_LE(len, nodeLen + 1e-9);
            ExpectOneToOneMatchesTextbook(p, 1, rng());
            // Refine along the path just found, the way the methods insert path points.
            Dijkstra_restricted_ShortestPath_EdgeNode(&p, s, t, path, len, -1, -1);
            std::vector<ZolObject*> v = ToVector(path);
            for (ZolObject* o : v)
                if (o->m_nType == KIND_EDGENODE) {
                    ASSERT_NE(addEdgeNode_with_vitual_edgenode(static_cast<BRV_ATTRIB_EDGENODE*>(o), &p),
                              nullptr);
                    break;  // the rest of the path may have lain on the split edge's faces
                }
        }
        std::vector<KMeshFace*> faces;
        for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) faces.push_back(f);
        BRV_ATTRIB_FACENODE fn;
        fn.m_pFace = faces[rng() % faces.size()];
        fn.m_bary[0] = fn.m_bary[1] = fn.m_bary[2] = 1.0 / 3;
        ASSERT_NE(addFaceNode(&fn, &p), nullptr);
        std::vector<KMeshEdge*> edges = EdgeTable(p);
        ASSERT_NE(addMidEdgeNode(&p, edges[rng() % edges.size()]), nullptr);
    }
    EXPECT_TRUE(ValidateMesh(p));
}

// The octahedron with every face cut into a grid of n * n equal triangles, kept flat: all edges
// are equally long, so shortest paths tie everywhere. Corners in integer coordinates.
void MakeFlatOctahedron(KMeshPatch& p, int n) {
    const int corner[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                             {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    std::map<std::array<int, 3>, int> index;
    std::vector<shapes::Vec3> points;
    std::vector<int> tri;
    for (const auto& f : faces) {
        auto at = [&](int i, int j) {
            std::array<int, 3> key;
            for (int d = 0; d < 3; ++d)
                key[d] = (n - i - j) * corner[f[0]][d] + i * corner[f[1]][d] + j * corner[f[2]][d];
            auto [it, added] = index.emplace(key, static_cast<int>(points.size()));
            if (added) points.push_back({double(key[0]), double(key[1]), double(key[2])});
            return it->second;
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; i + j < n; ++j) {
                tri.insert(tri.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
                if (i + j + 2 <= n) tri.insert(tri.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    }
    shapes::BuildFromTriangles(p, points, tri);
}

// The edge-node search runs in cost order where it can prove the frontier scheme's outcome and
// in that scheme's order over its own arrays otherwise; either way found, length and path must
// equal the frontier scheme's on the mesh itself. Meshes full of ties (flat octahedron grid, edge
// nodes at edge midpoints) and with few (torus, jittered sphere), obstacles growing along node walks,
// jagged regions whose borders leave edges with both faces outside between two region corners
// (the scheme notes distances across them and never expands them), refinements in between, and
// node numbers the arrays cannot hold.
TEST(EdgeNode, FindsTheFrontierSchemesPath) {
    const std::vector<std::pair<const char*, std::function<void(KMeshPatch&)>>> meshes = {
        {"flat octahedron", [](KMeshPatch& p) { MakeFlatOctahedron(p, 9); }},
        {"jittered icosphere", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 3, 0.35); }},
        {"torus", [](KMeshPatch& p) { shapes::MakeTorus(p, 30, 12); }},
        {"numbers shared",
         [](KMeshPatch& p) {
             shapes::MakeIcosphere(p, 2, 0.2);
             std::vector<KMeshNode*> nodes = NodeTable(p);
             nodes[7]->m_nIndex = nodes[8]->m_nIndex;
         }},
    };
    const std::pair<int, int> regionPairs[] = {{-1, -1}, {0, 1}, {0, 2}, {1, 2}, {0, -1}};
    for (const auto& [name, make] : meshes) {
        SCOPED_TRACE(name);
        KMeshPatch p;
        make(p);
        AddEdgeNodes(p, 1);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> coin(0, 1);
        // Three bands along z with ragged borders.
        double height = 0;
        for (KMeshNode* v : NodeTable(p)) height = std::max(height, std::fabs(v->m_coord[2]));
        auto assignRegions = [&] {
            for (KMeshFace* f : Items<KMeshFace>(p.m_faceList)) {
                const double z = f->m_center[2] / height + 0.3 * (coin(rng) - 0.5);
                f->m_nRegion = z > 0.2 ? 1 : (z < -0.2 ? 2 : 3);
            }
        };
        assignRegions();
        int found = 0, failed = 0, restricted = 0;
        for (int round = 0; round < 120; ++round) {
            std::vector<KMeshNode*> nodes = NodeTable(p);
            if (round % 12 == 11) {
                // Obstacles grow as paths do: a node walk with its edges and their edge nodes.
                KMeshNode* here = nodes[rng() % nodes.size()];
                for (int step = 0; step < 15; ++step) {
                    std::vector<KMeshEdge*> around;
                    for (KMeshEdge* e : Items<KMeshEdge>(here->m_edgeList)) around.push_back(e);
                    KMeshEdge* e = around[rng() % around.size()];
                    here->m_bIncluded = 1;
                    e->m_bIncluded = 1;
                    for (BRV_ATTRIB_EDGENODE* en : Items<BRV_ATTRIB_EDGENODE>(e->m_edgeNodeList))
                        en->m_bIncluded = 1;
                    here = e->GetOtherNode(here);
                }
            }
            if (round % 20 == 19) {
                std::vector<KMeshEdge*> edges = EdgeTable(p);
                KMeshEdge* e = edges[rng() % edges.size()];
                if (!e->m_edgeNodeList.IsEmpty())
                    addEdgeNode_with_vitual_edgenode(
                        static_cast<BRV_ATTRIB_EDGENODE*>(e->m_edgeNodeList.GetHead()), &p);
                addMidEdgeNode(&p, edges[rng() % edges.size()]);
                assignRegions();
                nodes = NodeTable(p);
            }
            const auto [a, b] = regionPairs[rng() % std::size(regionPairs)];
            KMeshNode* s = nodes[rng() % nodes.size()];
            KMeshNode* t = nodes[rng() % nodes.size()];
            bool ok[2];
            double len[2] = {-1, -1};
            std::vector<ZolObject*> path[2];
            for (int m = 0; m < 2; ++m) {
                ZolObList out;
                ok[m] = m == 0
                            ? Dijkstra_restricted_ShortestPath_EdgeNode(&p, s, t, out, len[m], a, b)
                            : Dijkstra_restricted_ShortestPath_EdgeNode_Frontier(&p, s, t, out, len[m], a, b);
                path[m] = ToVector(out);
            }
            ASSERT_EQ(ok[0], ok[1]) << "round " << round;
            EXPECT_EQ(len[0], len[1]) << "round " << round;
            ASSERT_EQ(path[0], path[1]) << "round " << round;
            (ok[0] ? found : failed) += 1;
            if (ok[0] && a != -1 && b != -1) ++restricted;
        }
        EXPECT_GT(found, 40);
        EXPECT_GT(restricted, 15);
        EXPECT_GT(failed, 10);
    }
}

// The scoped node searches keep arrays and reset only what was written: every node must still
// end up exactly as an unscoped search leaves it, except that after a scoped 1-to-1 search only its
// path is defined. Two twin meshes go through the same mixed sequence (targeted and 1-to-N
// searches, obstacles switched on and off, scratch written by other code and reported, edge-node
// searches, refinements), one of them inside a scope.
TEST(NodeSearchScope, LeavesEveryNodeAsAnUnscopedSearchDoes) {
    KMeshPatch twins[2];
    for (KMeshPatch& p : twins) {
        shapes::MakeIcosphere(p, 3, 0.35);
        AddEdgeNodes(p, 1);
    }
    NodeSearchScope scope(&twins[0]);
    NodeSearchScope inert(&twins[0]);  // a nested scope changes nothing
    std::mt19937 rng(5);
    // Vertices of the twins told apart by number: a node's index, an edge node's edge and place.
    auto key = [](ZolObject* o) {
        if (o->m_nType == KIND_NODE) return static_cast<KMeshNode*>(o)->m_nIndex;
        auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(o);
        return -(en->m_pEdge->m_nIndex * 10 + en->m_nVirtual);
    };
    auto same = [&](const char* step) -> ::testing::AssertionResult {
        std::vector<KMeshNode*> a = NodeTable(twins[0]), b = NodeTable(twins[1]);
        if (a.size() != b.size()) return ::testing::AssertionFailure() << step << ": node counts";
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i]->m_param[0] != b[i]->m_param[0] || a[i]->m_param[1] != b[i]->m_param[1])
                return ::testing::AssertionFailure() << step << ": scratch of node " << i + 1;
            std::vector<ZolObject*> pa = ToVector(a[i]->m_predList), pb = ToVector(b[i]->m_predList);
            if (pa.size() != pb.size())
                return ::testing::AssertionFailure() << step << ": preds of " << i + 1;
            for (size_t k = 0; k < pa.size(); ++k)
                if (key(pa[k]) != key(pb[k]))
                    return ::testing::AssertionFailure() << step << ": preds of " << i + 1;
        }
        return ::testing::AssertionSuccess();
    };
    bool comparable = true;  // no 1-to-1 search since the last search that defines every node
    for (int round = 0; round < 60; ++round) {
        const unsigned n = static_cast<unsigned>(twins[0].GetNodeCount());
        const unsigned s = rng() % n, t = rng() % n;
        const int op = static_cast<int>(rng() % 7);
        const unsigned pick = static_cast<unsigned>(rng());
        double len[2] = {-1, -1};
        bool found[2] = {false, false};
        std::vector<int> paths[2];
        for (int m = 0; m < 2; ++m) {
            KMeshPatch& p = twins[m];
            std::vector<KMeshNode*> nodes = NodeTable(p);
            std::vector<KMeshEdge*> edges = EdgeTable(p);
            ZolObList path;
            switch (op) {
                case 0:  // obstacles: a node, an edge and a feature point come and go
                    nodes[pick % n]->m_bIncluded ^= 1;
                    edges[pick % edges.size()]->m_bIncluded =
                        edges[pick % edges.size()]->m_bIncluded ? 0 : -1;
                    nodes[(pick / 7) % n]->m_nFeatureIndex =
                        nodes[(pick / 7) % n]->m_nFeatureIndex == -1 ? 3 : -1;
                    [[fallthrough]];
                case 1:
                case 2:
                    found[m] = Dijkstra_restricted_ShortestPath_1to1(&p, nodes[s], nodes[t], path, len[m]);
                    break;
                case 3:
                    Dijkstra_restricted_ShortestPath_1toN(nodes[s], &p);
                    found[m] =
                        Dijkstra_restricted_ShortestPath_1toN_Backtrack(path, nodes[t], nodes[s], len[m]);
                    break;
                case 4:  // another writer of node scratch, reported
                    for (int k = 0; k < 5; ++k) {
                        KMeshNode* w = nodes[(pick + 97 * k) % n];
                        NoteSearchScratchWritten(&p, w);
                        w->m_param[0] = k;
                        w->m_predList.AddTail(nodes[k]);
                    }
                    break;
                case 5:
                    found[m] = Dijkstra_restricted_ShortestPath_EdgeNode(&p, nodes[s], nodes[t], path, len[m],
                                                                         -1, -1);
                    break;
                case 6:
                    ASSERT_NE(addMidEdgeNode(&p, edges[pick % edges.size()]), nullptr);
                    break;
            }
            for (ZolObject* o : path) paths[m].push_back(key(o));
        }
        SCOPED_TRACE(op);
        EXPECT_EQ(found[0], found[1]);
        EXPECT_EQ(len[0], len[1]);
        EXPECT_EQ(paths[0], paths[1]);
        // The edge-node search writes its path's vertices alike in both twins and leaves the rest.
        if (op <= 2) comparable = false;
        if (op == 3) comparable = true;
        if (comparable) {
            ASSERT_TRUE(same("after a step"));
        }
    }
}

// Meshes full of ties (two neighbours giving a node its distance) and one without, for the scoped
// searches that hand ties to the frontier scheme.
const std::vector<std::pair<const char*, std::function<void(KMeshPatch&)>>>& TieMeshes() {
    static const std::vector<std::pair<const char*, std::function<void(KMeshPatch&)>>> meshes = {
        {"regular icosphere", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 3); }},
        {"jittered icosphere", [](KMeshPatch& p) { shapes::MakeIcosphere(p, 3, 0.35); }},
        {"torus", [](KMeshPatch& p) { shapes::MakeTorus(p, 40, 16); }},
    };
    return meshes;
}

// Obstacles grow as paths do: a random walk of steps nodes, made included in both twins, with the
// edges walked when walkEdges; feature points are left free.
void GrowObstacle(KMeshPatch (&twins)[2], std::mt19937& rng, int steps, bool walkEdges) {
    unsigned at = rng() % static_cast<unsigned>(twins[0].GetNodeCount());
    for (int step = 0; step < steps; ++step) {
        std::vector<KMeshNode*> nodes[2] = {NodeTable(twins[0]), NodeTable(twins[1])};
        KMeshNode* here = nodes[0][at];
        std::vector<KMeshEdge*> around;
        for (KMeshEdge* e : Items<KMeshEdge>(here->m_edgeList)) around.push_back(e);
        KMeshEdge* e = around[rng() % around.size()];
        const unsigned next = static_cast<unsigned>(e->GetOtherNode(here)->m_nIndex - 1);
        for (int m = 0; m < 2; ++m) {
            if (nodes[m][at]->m_nFeatureIndex == -1) nodes[m][at]->m_bIncluded = 1;
            if (walkEdges) FindEdge(nodes[m][at], nodes[m][next])->m_bIncluded = 1;
        }
        at = next;
    }
}

// A band of included nodes round the middle cuts the mesh in two (feature points left free).
void CutInTwo(KMeshPatch (&twins)[2]) {
    for (KMeshPatch& p : twins)
        for (KMeshNode* v : Items<KMeshNode>(p.m_nodeList))
            if (std::fabs(v->m_coord[2]) < 0.1 && v->m_nFeatureIndex == -1) v->m_bIncluded = 1;
}

// Inside a scope the 1-to-1 search runs in cost order and hands ties (two neighbours giving a path
// node its distance) back to the frontier scheme: found, length and path must equal the unscoped
// search's on meshes full of ties (regular icosphere and torus) and without (jittered), among
// random obstacles that also cut the mesh apart.
TEST(NodeSearchScope, OneToOneFindsTheUnscopedPath) {
    for (const auto& [name, make] : TieMeshes()) {
        SCOPED_TRACE(name);
        KMeshPatch twins[2];
        for (KMeshPatch& p : twins) make(p);
        NodeSearchScope scope(&twins[0]);
        std::mt19937 rng(11);
        const unsigned n = static_cast<unsigned>(twins[0].GetNodeCount());
        int found = 0, failed = 0;
        for (int round = 0; round < 150; ++round) {
            if (round % 10 == 0) GrowObstacle(twins, rng, 25, true);
            if (round == 75) CutInTwo(twins);
            const unsigned s = rng() % n, t = rng() % n;
            bool ok[2];
            double len[2] = {-1, -1};
            std::vector<int> path[2];
            for (int m = 0; m < 2; ++m) {
                std::vector<KMeshNode*> nodes = NodeTable(twins[m]);
                ZolObList found;
                ok[m] = Dijkstra_restricted_ShortestPath_1to1(&twins[m], nodes[s], nodes[t], found, len[m]);
                for (KMeshNode* v : Items<KMeshNode>(found)) path[m].push_back(v->m_nIndex);
            }
            ASSERT_EQ(ok[0], ok[1]) << "round " << round;
            EXPECT_EQ(len[0], len[1]) << "round " << round;
            ASSERT_EQ(path[0], path[1]) << "round " << round;
            (ok[0] ? found : failed) += 1;
        }
        EXPECT_GT(found, 60);
        EXPECT_GT(failed, 20);
    }
}

// Inside a scope the 1-to-N search told its targets runs in cost order up to the farthest one and
// hands ties on the paths to them back to the frontier scheme: every target's path and length must
// equal what the unscoped search to every node gives, on the same meshes, with feature points the
// paths end at, among obstacles that grow and finally cut the mesh apart.
TEST(NodeSearchScope, OneToNFindsTheUnscopedPathsToItsTargets) {
    for (const auto& [name, make] : TieMeshes()) {
        SCOPED_TRACE(name);
        KMeshPatch twins[2];
        for (KMeshPatch& p : twins) make(p);
        NodeSearchScope scope(&twins[0]);
        std::mt19937 rng(23);
        const unsigned n = static_cast<unsigned>(twins[0].GetNodeCount());
        std::vector<unsigned> features;
        for (int k = 0; k < 12; ++k) features.push_back(rng() % n);
        for (KMeshPatch& p : twins) {
            std::vector<KMeshNode*> nodes = NodeTable(p);
            for (size_t k = 0; k < features.size(); ++k) nodes[features[k]]->m_nFeatureIndex = static_cast<int>(k);
        }
        int found = 0, failed = 0;
        for (int round = 0; round < 40; ++round) {
            if (round % 4 == 3) GrowObstacle(twins, rng, 20, false);
            if (round == 30) CutInTwo(twins);
            const unsigned from = features[round % features.size()];
            std::vector<unsigned> targets;
            for (unsigned f : features)
                if (f != from && rng() % 2) targets.push_back(f);
            for (int m = 0; m < 2; ++m) {
                std::vector<KMeshNode*> nodes = NodeTable(twins[m]);
                std::vector<KMeshNode*> told;
                for (unsigned t : targets) told.push_back(nodes[t]);
                if (m == 0)
                    Dijkstra_restricted_ShortestPath_1toN(nodes[from], &twins[m], told);
                else
                    Dijkstra_restricted_ShortestPath_1toN(nodes[from], &twins[m]);
            }
            for (unsigned t : targets) {
                bool ok[2];
                double len[2] = {-1, -1};
                std::vector<int> path[2];
                for (int m = 0; m < 2; ++m) {
                    std::vector<KMeshNode*> nodes = NodeTable(twins[m]);
                    ZolObList way;
                    ok[m] = Dijkstra_restricted_ShortestPath_1toN_Backtrack(way, nodes[t], nodes[from], len[m]);
                    for (KMeshNode* v : Items<KMeshNode>(way)) path[m].push_back(v->m_nIndex);
                }
                ASSERT_EQ(ok[0], ok[1]) << "round " << round;
                EXPECT_EQ(len[0], len[1]) << "round " << round;
                ASSERT_EQ(path[0], path[1]) << "round " << round;
                (ok[0] ? found : failed) += 1;
            }
        }
        EXPECT_GT(found, 40);
        EXPECT_GT(failed, 5);
    }
}

TEST(RingPolygon, InterleavesRingNodesWithEdgeNodesInOrder) {
    KMeshPatch p;
    shapes::MakeOctahedron(p);
    AddEdgeNodes(p, 2);
    KMeshNode* top = p.GetNodeByIndex(5);
    ZolObList ring, polygon;
    top->GetRingNodes(ring);
    ASSERT_EQ(ring.GetCount(), 4);
    polygon.AddTail(top);  // emptied first
    GetRingPolygon(top, polygon);
    std::vector<ZolObject*> v = ToVector(polygon);
    ASSERT_EQ(v.size(), 12u);
    std::vector<ZolObject*> r = ToVector(ring);
    for (int i = 0; i < 4; ++i) {
        KMeshNode* a = static_cast<KMeshNode*>(r[i]);
        KMeshNode* b = static_cast<KMeshNode*>(r[(i + 1) % 4]);
        ASSERT_EQ(v[3 * i], a);
        double d1 = Distance(a, v[3 * i + 1]), d2 = Distance(a, v[3 * i + 2]);
        EXPECT_LT(d1, d2);
        EXPECT_LT(d2, Distance(a, b));
        for (int k = 1; k <= 2; ++k)
            EXPECT_EQ(static_cast<BRV_ATTRIB_EDGENODE*>(v[3 * i + k])->m_pEdge, FindEdge(a, b));
    }
    // A boundary node has no closed ring.
    KMeshPatch strip;
    shapes::MakeTwoTriangleStrip(strip);
    GetRingPolygon(strip.GetNodeByIndex(1), polygon);
    EXPECT_TRUE(polygon.IsEmpty());
}
