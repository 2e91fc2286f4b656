/*
 * Gives an image to each mesh node that lacks one by copying m_mappedCoord from the imaged node
 * nearest to it along mesh edges.
 */
#include "crossparam/common/image_fallback.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh/mesh_patch.h"

NeighbourImages GiveImagesFromNeighbours(KMeshPatch* mesh, const std::unordered_set<const KMeshNode*>& imaged) {
    NeighbourImages result;
    std::vector<KMeshNode*> pending;
    for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList))
        if (!imaged.count(n)) pending.push_back(n);
    if (pending.empty()) return result;

    // Dijkstra from all imaged nodes at once: each node learns its nearest one.
    using Entry = std::pair<double, KMeshNode*>;
    // One Dijkstra run over edge lengths starts from every imaged node at once. source carries the
    // imaged node each front started from, and a popped entry whose distance is above the node's
    // best is stale and skipped.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    std::unordered_map<const KMeshNode*, double> dist;
    std::unordered_map<const KMeshNode*, const KMeshNode*> source;
    for (const KMeshNode* n : imaged) {
        dist[n] = 0.0;
        source[n] = n;
        queue.push({0.0, const_cast<KMeshNode*>(n)});
    }
    while (!queue.empty()) {
        auto [d, n] = queue.top();
        queue.pop();
        if (d > dist[n]) continue;
        for (KMeshEdge* e : Items<KMeshEdge>(n->m_edgeList)) {
            KMeshNode* r = e->GetOtherNode(n);
            const double nd = d + e->GetLength();
            auto it = dist.find(r);
            if (it != dist.end() && it->second <= nd) continue;
            dist[r] = nd;
            source[r] = source[n];
            queue.push({nd, r});
        }
    }
    for (KMeshNode* n : pending) {
        auto it = source.find(n);
        // A node that no search reached stays unchanged and is counted in left. This happens on a
        // component with no imaged node, or everywhere when imaged is empty.
        if (it == source.end()) {
            ++result.left;
            continue;
        }
        // source always names a member of imaged, and those coordinates are never written here, so
        // the order of the copies does not matter.
        std::copy(it->second->m_mappedCoord, it->second->m_mappedCoord + 3, n->m_mappedCoord);
        ++result.given;
    }
    return result;
}
