// Mean value parameterization of a disk patch with a fixed convex boundary: our wire solver
// (corner angles, weights, system, solve) against CGAL's Mean_value_coordinates_parameterizer_3
// (Eigen BiCGSTAB with incomplete LU, its default) on the same mesh and the same boundary values.
//
//   mvc-param-<size> ours= peer= ratio=          SolveInterior as the pipeline runs it
//   mvc-param-<size>-direct ours= peer= ratio=   the same patch forced through the nl layer's
//                                                direct solver, for comparison
// and the largest difference between the two results.

#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_parameterization/Mean_value_coordinates_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "mesh/mesh_patch.h"
#include "wire/wire_network.h"
#include "wire/wire_parameterization.h"

namespace {

namespace SMP = CGAL::Surface_mesh_parameterization;
using Kernel = CGAL::Simple_cartesian<double>;
using Point2 = Kernel::Point_2;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using HalfedgeIndex = SurfaceMesh::Halfedge_index;

// A hexagonal disk of the triangular lattice, lifted off the plane and jittered inside; its
// boundary nodes get (u, v) = their (x, y) scaled to the unit disk, a convex hexagon.
struct Disk {
    std::vector<double> xyz;
    std::vector<int> triangles;
    std::vector<char> boundary;
    std::vector<double> uv;  // per node; set on the boundary only
    int NodeCount() const { return static_cast<int>(boundary.size()); }
};

Disk MakeDisk(int rings) {
    Disk d;
    unsigned state = 12345u;
    auto noise = [&]() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24) - 0.5;
    };
    auto inside = [&](int q, int r) {
        return std::abs(q) <= rings && std::abs(r) <= rings && std::abs(q + r) <= rings;
    };
    std::map<std::pair<int, int>, int> index;
    for (int r = -rings; r <= rings; ++r)
        for (int q = -rings; q <= rings; ++q) {
            if (!inside(q, r)) continue;
            const bool onBoundary = std::abs(q) == rings || std::abs(r) == rings || std::abs(q + r) == rings;
            double x = q + 0.5 * r, y = r * std::sqrt(3.0) / 2.0;
            if (!onBoundary) {
                x += 0.4 * noise();
                y += 0.4 * noise();
            }
            const double z = 0.15 * rings * std::cos(3.0 * x / rings) * std::cos(2.0 * y / rings);
            index[{q, r}] = d.NodeCount();
            d.xyz.insert(d.xyz.end(), {x, y, z});
            d.boundary.push_back(onBoundary ? 1 : 0);
            d.uv.insert(d.uv.end(), {x / rings, y / rings});
        }
    for (int r = -rings; r <= rings; ++r)
        for (int q = -rings; q <= rings; ++q) {
            if (inside(q, r) && inside(q + 1, r) && inside(q, r + 1))
                d.triangles.insert(d.triangles.end(), {index[{q, r}], index[{q + 1, r}], index[{q, r + 1}]});
            if (inside(q + 1, r) && inside(q + 1, r + 1) && inside(q, r + 1))
                d.triangles.insert(d.triangles.end(),
                                   {index[{q + 1, r}], index[{q + 1, r + 1}], index[{q, r + 1}]});
        }
    return d;
}

// Our side: the mesh, its one-patch network and the boundary fixed as in the pipeline.
struct Ours {
    KMeshPatch mesh;
    WirePatchConstruction wpc;
    std::vector<KMeshNode*> nodes;

    explicit Ours(const Disk& d) {
        for (int i = 0; i < d.NodeCount(); ++i)
            nodes.push_back(mesh.AddNode(d.xyz[3 * i], d.xyz[3 * i + 1], d.xyz[3 * i + 2]));
        std::vector<int> counts(d.triangles.size() / 3, 3);
        mesh.BuildTopology(d.triangles.data(), counts.data(), static_cast<int>(counts.size()));
        ComputeCornerAngles(&mesh);
        wpc.Construct(&mesh);
    }
    WirePatch* Patch() const {
        return static_cast<WirePatch*>(wpc.m_pWireCollection->m_wirePatchList->GetHead());
    }

    // What a parameterization run costs once the network exists: corner angles, boundary, solve.
    bool Run(const Disk& d, bool forceDirect) {
        ComputeCornerAngles(&mesh);
        for (int i = 0; i < d.NodeCount(); ++i) {
            nodes[i]->m_bFixed = d.boundary[i];
            if (d.boundary[i]) {
                nodes[i]->m_param[0] = d.uv[2 * i];
                nodes[i]->m_param[1] = d.uv[2 * i + 1];
            }
        }
        return forceDirect ? SolveInteriorWith(Patch(), InteriorSolver::kNL) : SolveInterior(Patch());
    }
};

// The peer's border parameterizer: the same boundary values as ours, read from the disk.
class GivenBorder {
public:
    explicit GivenBorder(const Disk* d) : m_disk(d) {}
    template <typename VertexUVmap, typename VertexIndexMap, typename VertexParameterizedMap>
    SMP::Error_code parameterize(const SurfaceMesh& mesh, HalfedgeIndex bhd, VertexUVmap uvmap,
                                 VertexIndexMap, VertexParameterizedMap vpmap) {
        for (HalfedgeIndex h : CGAL::halfedges_around_face(bhd, mesh)) {
            const VertexIndex v = CGAL::source(h, mesh);
            put(uvmap, v, Point2(m_disk->uv[2 * v.idx()], m_disk->uv[2 * v.idx() + 1]));
            put(vpmap, v, true);
        }
        return SMP::OK;
    }
    bool is_border_convex() const { return true; }

private:
    const Disk* m_disk;
};

struct Peer {
    SurfaceMesh mesh;
    SurfaceMesh::Property_map<VertexIndex, Point2> uvmap;
    HalfedgeIndex border;

    explicit Peer(const Disk& d) {
        for (int i = 0; i < d.NodeCount(); ++i)
            mesh.add_vertex(Point3(d.xyz[3 * i], d.xyz[3 * i + 1], d.xyz[3 * i + 2]));
        for (size_t t = 0; t < d.triangles.size(); t += 3)
            mesh.add_face(VertexIndex(d.triangles[t]), VertexIndex(d.triangles[t + 1]),
                          VertexIndex(d.triangles[t + 2]));
        uvmap = mesh.add_property_map<VertexIndex, Point2>("v:uv").first;
        border = CGAL::Polygon_mesh_processing::longest_border(mesh).first;
    }
    bool Run(const Disk& d) {
        using Parameterizer = SMP::Mean_value_coordinates_parameterizer_3<SurfaceMesh, GivenBorder>;
        Parameterizer parameterizer{GivenBorder(&d)};
        return SMP::parameterize(mesh, parameterizer, border, uvmap) == SMP::OK;
    }
};

void Compare(const char* name, int rings) {
    const Disk disk = MakeDisk(rings);
    Ours ours(disk);
    Peer peer(disk);
    int freeNodes = 0;
    for (char b : disk.boundary) freeNodes += b ? 0 : 1;
    std::printf("# %s: %d nodes, %d free, %zu triangles\n", name, disk.NodeCount(), freeNodes,
                disk.triangles.size() / 3);

    bool okPeer = true;
    const double tPeer = bench::BestSeconds([&] { okPeer = peer.Run(disk) && okPeer; });
    for (const bool direct : {false, true}) {
        bool okOurs = true;
        const double tOurs = bench::BestSeconds([&] { okOurs = ours.Run(disk, direct) && okOurs; });
        double diff = 0.0;
        for (int i = 0; i < disk.NodeCount(); ++i) {
            const Point2 p = peer.uvmap[VertexIndex(i)];
            diff = std::max({diff, std::fabs(p.x() - ours.nodes[i]->m_param[0]),
                             std::fabs(p.y() - ours.nodes[i]->m_param[1])});
        }
        const std::string line = std::string(name) + (direct ? "-direct" : "");
        bench::PrintComparison(line.c_str(), tOurs, tPeer);
        std::printf("# %s: solves ok ours=%d peer=%d, largest (u, v) difference %.2e\n", line.c_str(), okOurs,
                    okPeer, diff);
    }
}

}  // namespace

int main() {
    Compare("mvc-param-10k", 57);   // 9919 nodes: the nl layer's side of the switch
    Compare("mvc-param-50k", 129);  // 50311 nodes: the kernel solver's side
    std::printf(
        "# per-patch solve times on the sample pairs: bench_direct, lines direct/<pair>/parameterize*\n");
    return 0;
}
