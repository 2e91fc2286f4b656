#pragma once
// What both methods do to a model before building its wire network over the base domain.

class KMeshPatch;

// The edge flag through which a method's wire network construction finds the paths.
enum class PathEdgeFlag { PathEdge, BaseDomainEdge };

// Corner angles and fresh edge lengths; the included edges (the paths) marked by the given flag
// and the other flag cleared, so that flags of earlier runs make no false junctions.
void PrepareForWireNetwork(KMeshPatch* mesh, PathEdgeFlag flag);

// The wire nodes a network lists in the nodes' m_linkList go with the network: this empties
// those lists on both meshes when it goes out of scope.
class WireLinkCleaner {
public:
    explicit WireLinkCleaner(KMeshPatch* const meshes[2]) : m_meshes{meshes[0], meshes[1]} {}
    ~WireLinkCleaner();
    WireLinkCleaner(const WireLinkCleaner&) = delete;
    WireLinkCleaner& operator=(const WireLinkCleaner&) = delete;

private:
    KMeshPatch* m_meshes[2];
};
