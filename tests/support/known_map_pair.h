#pragma once
// A pair built in code with a known map: model 1 an icosphere, model 2 a finer icosphere, both
// drawn out along the axes by the same factors, and model 2 then deformed. The true image of a
// node of model 1 is the point of model 2 nearest to its deformed position. The twelve corners of
// the icosahedron are the feature points; every image starts at the truth.

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "mesh/mesh_patch.h"
#include "support/shapes.h"
#include "wire/map_quality.h"

struct KnownMapPair {
    using P = std::array<double, 3>;

    KMeshPatch s, t;
    std::vector<std::array<KMeshNode*, 3>> triangles;
    std::vector<KMeshNode*> nodes;
    std::vector<P> truth;
    std::vector<const KMeshNode*> fixed;

    explicit KnownMapPair(const std::function<P(const P&)>& deform, const P& axes = {1, 1, 1}) {
        shapes::MakeIcosphere(s, 3, 0.3);
        shapes::MakeIcosphere(t, 4, 0.3);
        for (KMeshPatch* mesh : {&s, &t})
            for (KMeshNode* n : Items<KMeshNode>(mesh->m_nodeList))
                for (int c = 0; c < 3; ++c) n->m_coord[c] *= axes[c];
        for (KMeshNode* n : Items<KMeshNode>(t.m_nodeList)) {
            const P d = deform(Coord(n->m_coord));
            for (int c = 0; c < 3; ++c) n->m_coord[c] = d[c];
        }
        for (KMeshFace* f : Items<KMeshFace>(s.m_faceList)) triangles.push_back({f->GetNode(1), f->GetNode(2), f->GetNode(3)});
        SurfaceLocator locator(t);
        for (KMeshNode* n : Items<KMeshNode>(s.m_nodeList)) {
            nodes.push_back(n);
            for (int c = 0; c < 3; ++c) n->m_sourceCoord[c] = n->m_coord[c];
            const P d = deform(Coord(n->m_coord));
            double point[3], normal[3];
            locator.Nearest(d.data(), point, normal);
            truth.push_back(Coord(point));
            for (int c = 0; c < 3; ++c) n->m_mappedCoord[c] = point[c];
        }
        for (int i = 0; i < 12; ++i) fixed.push_back(nodes[i]);
    }

    static P Coord(const double* p) { return {p[0], p[1], p[2]}; }

    std::vector<P> Images() const {
        std::vector<P> images;
        for (const KMeshNode* n : nodes) images.push_back(Coord(n->m_mappedCoord));
        return images;
    }

    double MeanError() const {
        double sum = 0.0;
        for (size_t i = 0; i < nodes.size(); ++i)
            sum += std::hypot(nodes[i]->m_mappedCoord[0] - truth[i][0], nodes[i]->m_mappedCoord[1] - truth[i][1],
                              nodes[i]->m_mappedCoord[2] - truth[i][2]);
        return sum / nodes.size();
    }
};
