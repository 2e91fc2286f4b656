/*
 * Writes meshes as text in several point and polygon formats through stdio, walking the node and
 * face lists in list order. WriteXYZ prints every coordinate triple after rounding it to float.
 * WritePLY numbers nodes through a private map. WriteDualMesh overwrites each face's m_nIndex with
 * its vertex number first, then reads those numbers back for the polygon it writes around each
 * node.
 */
#include "io/export_writers.h"

#include <unordered_map>
#include <vector>

#include "mesh/mesh_patch.h"

namespace {

void WriteXYZ(std::FILE* file, const char* format, const double* p) {
    // Going through float and back makes the printed digits those of the single-precision value.
    std::fprintf(file, format, static_cast<double>(static_cast<float>(p[0])),
                 static_cast<double>(static_cast<float>(p[1])),
                 static_cast<double>(static_cast<float>(p[2])));
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The two corners of a triangle other than p, in corner order.
bool OtherCorners(const KMeshFace* f, const KMeshNode* p, KMeshNode* out[2]) {
    int found = 0;
    // Corners are numbered from 1, and the loop stops as soon as two corners other than p have
    // been found.
    for (int k = 1; k <= f->m_nEdgeNum && found < 2; ++k) {
        KMeshNode* n = f->GetNode(k);
        if (n && n != p) out[found++] = n;
    }
    return found == 2;
}

}  // namespace

void WritePWN(std::FILE* file, const std::vector<KMeshPatch*>& meshes) {
    for (KMeshPatch* mesh : meshes) {
        std::fprintf(file, "%d\n", mesh->GetNodeCount());
        for (ZolObject* o : mesh->m_nodeList)
            WriteXYZ(file, "%f %f %f\n", static_cast<KMeshNode*>(o)->m_coord);
        for (ZolObject* o : mesh->m_nodeList)
            WriteXYZ(file, "%f %f %f\n", static_cast<KMeshNode*>(o)->m_normal);
    }
}

void WritePLY(std::FILE* file, KMeshPatch& mesh) {
    std::fprintf(file,
                 "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 mesh.GetNodeCount(), mesh.GetFaceCount());
    // The file's 0-based numbers are its own: the nodes keep theirs, which the feature points,
    // their files and the runs refer to.
    std::unordered_map<const KMeshNode*, int> number;
    // Numbering by pointer rather than by m_nIndex means gaps or repeats in the nodes' own numbers
    // do not reach the face lines.
    number.reserve(static_cast<size_t>(mesh.GetNodeCount()));
    int k = 0;
    for (ZolObject* o : mesh.m_nodeList) {
        auto* n = static_cast<KMeshNode*>(o);
        number[n] = k++;
        WriteXYZ(file, "%f %f %f\n", n->m_coord);
    }
    for (ZolObject* o : mesh.m_faceList) {
        auto* f = static_cast<KMeshFace*>(o);
        std::fprintf(file, "%d ", f->m_nEdgeNum);
        for (int c = 1; c <= f->m_nEdgeNum; ++c) {
            auto it = number.find(f->GetNode(c));
            // A corner that is not in the node list is written as 0.
            std::fprintf(file, "%d ", it != number.end() ? it->second : 0);
        }
        std::fprintf(file, "\n");
    }
}

void WritePointList(std::FILE* file, const std::vector<KMeshPatch*>& meshes) {
    for (KMeshPatch* mesh : meshes)
        for (ZolObject* o : mesh->m_nodeList)
            WriteXYZ(file, "%f %f %f\n", static_cast<KMeshNode*>(o)->m_coord);
}

bool WriteDualMesh(std::FILE* file, KMeshPatch& mesh) {
    int k = 1;
    for (ZolObject* o : mesh.m_faceList) {
        auto* f = static_cast<KMeshFace*>(o);
        // These 1-based numbers are the OBJ vertex numbers that the polygon loop below reads back,
        // so this pass must run first.
        f->m_nIndex = k++;
        WriteXYZ(file, "v %.6f %.6f %.6f\n", f->m_center);
    }
    bool ok = true;
    std::vector<KMeshFace*> faces;
    std::vector<char> written;
    for (ZolObject* o : mesh.m_nodeList) {
        auto* p = static_cast<KMeshNode*>(o);
        // A node with no faces gets no polygon.
        if (p->m_faceList.IsEmpty()) continue;
        faces.clear();
        for (ZolObject* fo : p->m_faceList) faces.push_back(static_cast<KMeshFace*>(fo));
        written.assign(faces.size(), 0);
        std::fprintf(file, "f ");
        std::fprintf(file, "%d ", faces[0]->m_nIndex);
        written[0] = 1;
        KMeshNode* ab[2];
        if (!OtherCorners(faces[0], p, ab)) {
            ok = false;
            std::fprintf(file, "\n");
            continue;
        }
        // Turn so that the polygon runs the same way round as the node's normal.
        double u[3], v[3], c[3];
        for (int i = 0; i < 3; ++i)
            u[i] = ab[0]->m_coord[i] - p->m_coord[i], v[i] = ab[1]->m_coord[i] - p->m_coord[i];
        c[0] = u[1] * v[2] - u[2] * v[1];
        c[1] = u[2] * v[0] - u[0] * v[2];
        c[2] = u[0] * v[1] - u[1] * v[0];
        // The cross product of the first face's edges from p is compared with the node normal.
        // When they agree, the walk continues across the edge to ab[1]; otherwise it continues
        // across the edge to ab[0].
        KMeshNode* pivot = Dot(p->m_normal, c) < 0 ? ab[0] : ab[1];
        for (std::size_t step = 1; step < faces.size(); ++step) {
            int next = -1;
            for (std::size_t i = 1; i < faces.size(); ++i) {
                // An unwritten face that contains the pivot shares the edge from p to the pivot
                // with the face written last, so it comes next around p.
                if (written[i] || !faces[i]->HasNode(pivot)) continue;
                written[i] = 1;
                next = static_cast<int>(i);
            }
            // The walk ends at a boundary or when no unwritten face shares the pivot, which leaves
            // a shorter polygon.
            if (next < 0) break;
            std::fprintf(file, "%d ", faces[next]->m_nIndex);
            KMeshNode* other[2];
            if (!OtherCorners(faces[next], p, other)) break;
            // The new pivot is the written face's third corner: for a face p, pivot, q, the walk
            // moves on to the face across edge p–q.
            pivot = other[0] == pivot ? other[1] : other[0];
        }
        std::fprintf(file, "\n");
    }
    return ok;
}

void WriteFacePoints(std::FILE* file, const KMeshPatch& mesh) {
    for (ZolObject* o : mesh.m_faceList) WriteXYZ(file, "%f %f %f\n", static_cast<KMeshFace*>(o)->m_center);
}
