#pragma once
// Shortest paths over the mesh graph that avoid the path network built so far.
//
// Graph vertices are mesh nodes (m_nType 0) and, for the edge-node search, the edge nodes on
// mesh edges (m_nType 3). Weights are Euclidean distances. Anything with m_bIncluded set (node,
// edge, edge node) is an obstacle: a path may end on it but never passes through it.
//
// The searches are label-correcting: two frontier lists, a vertex queued again whenever its
// distance improves. State lives in the elements' scratch members (m_param / m_dist, m_mark,
// m_predList); the node searches reset them for the whole patch first (see NodeSearchScope for
// the exception), so a backtrack must follow the search it belongs to, and two searches on one
// patch must not interleave.
//
// Paths are ZolObLists of nodes and edge nodes from start to end. On failure the out list and
// length are left as they were.

#include <vector>

#include "kernel/zol_object_list.h"

class KMeshNode;
class KMeshPatch;

// Node searches inside a scope. While a NodeSearchScope lives, the node-only searches (1-to-1,
// 1-to-N) on its patch keep a compact copy of the node graph (neighbours in edge-list order, edge
// lengths) and, before each search, put back to the reset state only the nodes that the previous
// search wrote or that were reported with NoteSearchScratchWritten. A search then costs what it
// explores instead of the patch size; the nodes end up exactly as after a full reset. The 1-to-1
// search there runs in cost order towards the end and returns the very path, length and failure
// the unscoped search would (a tie between equally short ways falls back to the unscoped order);
// besides that path, which nodes hold what scratch is unspecified.
// The opener promises that, while the scope lives, the patch's nodes, edges, coordinates and edge
// lists change only through the refinement operations (paths/mesh_refinement.h), which drop the
// copy, and that any other code writing a node's m_param or m_predList reports it. Obstacle
// marks (m_bIncluded of nodes and edges, m_nFeatureIndex) are read live and may change freely.
// The edge-node search writes nodes untracked; the next node search then resets them all.
// Scopes on the same patch do not nest: an inner one is inert.
class NodeSearchScope {
public:
    explicit NodeSearchScope(KMeshPatch* patch);
    ~NodeSearchScope();
    NodeSearchScope(const NodeSearchScope&) = delete;
    NodeSearchScope& operator=(const NodeSearchScope&) = delete;

private:
    KMeshPatch* m_patch = nullptr;
};

// Reports that code other than the searches wrote node's m_param or m_predList. Needed only while
// a NodeSearchScope on patch lives; does nothing otherwise.
void NoteSearchScratchWritten(KMeshPatch* patch, KMeshNode* node);

// Tells an open scope on patch that the mesh changed (the refinement operations call it).
void DropSearchGraph(KMeshPatch* patch);

// Euclidean distance between two graph vertices (a node's m_coord, an edge node's position).
double Distance(const ZolObject* a, const ZolObject* b);

// Node-only search from start to end; honours included nodes and edges. False when the end
// cannot be reached or start == end.
bool Dijkstra_restricted_ShortestPath_1to1(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                           ZolObList& path, double& length);

// Node-only search from start to every reachable node. Feature points (m_nFeatureIndex != -1)
// are reached but never passed through; included edges are not tested.
void Dijkstra_restricted_ShortestPath_1toN(KMeshNode* start, KMeshPatch* patch);
// The same for callers that backtrack only to the given nodes: their paths, lengths and every
// node on those paths end as after the search to every node; other nodes may be left unreached.
void Dijkstra_restricted_ShortestPath_1toN(KMeshNode* start, KMeshPatch* patch,
                                           const std::vector<KMeshNode*>& targets);

// Extracts the path to end after a 1-to-N (or 1-to-1) search from start. False, with a console
// message, when the last search started elsewhere; false when end was not reached.
bool Dijkstra_restricted_ShortestPath_1toN_Backtrack(ZolObList& path, KMeshNode* end, KMeshNode* start,
                                                     double& length);

// Search through nodes and edge nodes, so a path may cross triangles. regionA/regionB are face
// region numbers minus 1; the region restriction is active when both are not -1 and then keeps
// the path on faces of those two regions. Fails (false, console message) on a face without an
// edge opposite a node, and, with the restriction active, on an edge that misses a face.
// Returns the path, length and failure of the frontier scheme (the _Frontier function below) but
// works in arrays of its own and mostly in cost order towards the end, so a search costs what it
// explores, not the patch size. Only the found path's vertices get their scratch written (distance,
// mark, predecessor); every other vertex keeps what it had. A fault of the mesh that the frontier
// scheme would meet only away from the path found is not reported.
bool Dijkstra_restricted_ShortestPath_EdgeNode(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                               ZolObList& path, double& length, int regionA, int regionB);

// The same search by the frontier scheme alone on the elements' scratch, resetting the whole patch
// first: what the search above must find (path, length, failure), at the cost of the patch size.
bool Dijkstra_restricted_ShortestPath_EdgeNode_Frontier(KMeshPatch* patch, KMeshNode* start, KMeshNode* end,
                                                        ZolObList& path, double& length, int regionA,
                                                        int regionB);

// Extraction after the edge-node search: a vertex whose two path segments lie in one triangle is
// dropped, so the result never has two consecutive segments inside one face. length is the end's
// search distance.
bool Dijkstra_restricted_ShortestPath_EdgeNode_Backtrack(KMeshNode* start, KMeshNode* end, ZolObList& path,
                                                         double& length);

// The closed polygon around node: its one-ring in cyclic order with the edge nodes of each ring
// edge inserted in order from one ring node to the next. Empty when the ring cannot be walked
// (boundary node).
void GetRingPolygon(KMeshNode* node, ZolObList& polygon);
