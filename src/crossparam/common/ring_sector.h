#pragma once
// Sector locks around a feature point and the connectivity of the feature point graph, shared by
// both methods.
//
// A path of the network is named, as seen from one of its end feature points, by a link code:
// (slot of the other end) + 1000 x (number of the path within its pair). A method that keeps one
// path per pair uses plain slots (path number 0). Around a feature point the codes of its paths
// form a cyclic list in ring order; a new path of model 2 must leave the feature point between the
// same two paths as its twin on model 1, so everything of the ring outside that sector is locked
// (marked included) while the path is searched, and unlocked afterwards.

#include <functional>
#include <vector>

#include "mesh/body.h"

class KMeshNode;
class KMeshPatch;
class ZolObject;

constexpr int kLinkCodeStep = 1000;
inline int LinkOther(int code) { return code % kLinkCodeStep; }
inline int LinkNumber(int code) { return code / kLinkCodeStep; }
inline int LinkCode(int other, int number) { return other + kLinkCodeStep * number; }
// Pair index of slots a and b in either order.
inline int OrderedPair(int a, int b) { return a < b ? PairIndex(a, b) : PairIndex(b, a); }

// The nearest codes before and after code in the cyclic list from (going backwards and forwards)
// that also occur in the list in. False when code is not in from or one of the two is missing.
bool EnclosingCodes(const std::vector<int>& from, const std::vector<int>& in, int code, int& before, int& after);

// The ring-sector toggle at feature point node x of slot s: the items of x's ring polygon
// (GetRingPolygon) that lie outside the sector running from path before to path after in ring
// order (both named by link codes of x; ring nodes are matched by m_nPathIndex and m_nPathNo):
// nodes on no path and the edge nodes between them. A node on no path that is included already
// is reported with "it is included!?". Empty when neither path touches the ring.
std::vector<ZolObject*> RingItemsOutsideSector(KMeshNode* x, int s, int before, int after);

// Marks every item included (a node's m_bIncluded, an edge node's included mark). Items that are
// included already are handed to alreadyIncluded (when given) and dropped from the list, so that
// unlocking leaves them as they were.
void LockItems(std::vector<ZolObject*>& items, const std::function<void(ZolObject*)>& alreadyIncluded);
// Clears the marks of the items and empties the list; items found not included are handed to
// notIncluded (when given) first.
void UnlockItems(std::vector<ZolObject*>& items, const std::function<void(ZolObject*)>& notIncluded);

// Lists the slots that the network joins to feature point node p, in the method's own order.
using NeighbourSlots = std::function<void(KMeshNode* p, std::vector<int>& slots)>;

// Breadth-first search over the feature point graph from a: true when b is reached. nodes holds
// the feature point node of every slot taking part (null for the others). The search keeps its
// state in the nodes' scratch (m_param, m_predList: the breadth-first tree, which stays) and
// reports the nodes it writes to an open node search scope of patch.
bool IsConnected(KMeshPatch* patch, KMeshNode* const nodes[kFeatureSlotNum], KMeshNode* a, KMeshNode* b,
                 const NeighbourSlots& neighbours);
