/*
 * Writes a KMeshPatch as OBJ text and provides small helpers for output file names. WriteOBJ
 * numbers the nodes from 1 as it prints the vertex lines and stores each number in the node's
 * m_nIndex; the face lines read those numbers back, so vertices must be written before faces.
 * Per-node attributes reach WriteVertexAttributeLines and WriteFaceCorner only after WriteOBJ has
 * checked their sizes. WriteOBJFile sends the text through SafeFileWriter, so the target changes
 * only on a successful commit.
 */
#include "io/mesh_writers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "io/safe_write.h"
#include "mesh/mesh_patch.h"

const char* VertexLineFormat(double largestMagnitude) {
    return largestMagnitude < 0.01 ? "v %.9g %.9g %.9g\n" : "v %.6f %.6f %.6f\n";
}

// Starts at 0, so an empty mesh gives 0 and the nine-digit format; a NaN coordinate leaves m
// unchanged because std::max keeps its first argument when the comparison is false.
double LargestCoordinate(const KMeshPatch& mesh) {
    double m = 0.0;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
        for (double c : n->m_coord) m = std::max(m, std::fabs(c));
    return m;
}

void WriteVertexAttributeLines(std::FILE* file, const VertexAttributes& attributes, int count) {
    // A negative count is treated as 0, and an attribute vector too short for count nodes is
    // skipped whole rather than written in part.
    const size_t n = static_cast<size_t>(std::max(count, 0));
    if (attributes.texCoords.size() >= 2 * n)
        for (size_t i = 0; i < n; ++i)
            std::fprintf(file, "vt %.9g %.9g\n", attributes.texCoords[2 * i], attributes.texCoords[2 * i + 1]);
    if (attributes.normals.size() >= 3 * n)
        for (size_t i = 0; i < n; ++i)
            std::fprintf(file, "vn %.9g %.9g %.9g\n", attributes.normals[3 * i], attributes.normals[3 * i + 1],
                         attributes.normals[3 * i + 2]);
}

void WriteFaceCorner(std::FILE* file, int index, const VertexAttributes* attributes) {
    const bool tex = attributes && !attributes->texCoords.empty();
    const bool normal = attributes && !attributes->normals.empty();
    if (tex && normal)
        std::fprintf(file, "%d/%d/%d ", index, index, index);
    else if (tex)
        std::fprintf(file, "%d/%d ", index, index);
    else if (normal)
        std::fprintf(file, "%d//%d ", index, index);
    else
        std::fprintf(file, "%d ", index);
}

void WriteOBJ(std::FILE* file, KMeshPatch& mesh, const VertexAttributes* attributes) {
    // Attributes that do not give one entry per node are not written at all.
    const size_t nodes = static_cast<size_t>(mesh.GetNodeCount());
    // Example: with 4 nodes, 6 texture values instead of 8 drop every attribute, normals included,
    // and the corners get plain indices.
    if (attributes && ((!attributes->texCoords.empty() && attributes->texCoords.size() != 2 * nodes) ||
                       (!attributes->normals.empty() && attributes->normals.size() != 3 * nodes)))
        attributes = nullptr;
    const char* format = VertexLineFormat(LargestCoordinate(mesh));
    int k = 1;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        n->m_nIndex = k++;
        std::fprintf(file, format, static_cast<double>(static_cast<float>(n->m_coord[0])),
                     static_cast<double>(static_cast<float>(n->m_coord[1])),
                     static_cast<double>(static_cast<float>(n->m_coord[2])));
    }
    if (attributes) WriteVertexAttributeLines(file, *attributes, mesh.GetNodeCount());
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        std::fputs("f ", file);
        for (int c = 1; c <= f->m_nEdgeNum; ++c) {
            const KMeshNode* n = f->GetNode(c);
            // A corner without a node is written as 0.
            WriteFaceCorner(file, n ? n->m_nIndex : 0, attributes);
        }
        std::fputs("\n", file);
    }
}

bool WriteOBJFile(const char* path, KMeshPatch& mesh, const VertexAttributes* attributes) {
    SafeFileWriter writer(path);
    std::FILE* file = writer.Open();
    if (!file) return false;
    WriteOBJ(file, mesh, attributes);
    return writer.Commit();
}

std::string SecondModelPath(const std::string& path) {
    // Example: "a.obj" has size 5, so at = 1 and the result is "a" + "(2)" + ".obj".
    const std::size_t at = path.size() >= 4 ? path.size() - 4 : 0;
    return path.substr(0, at) + "(2)" + path.substr(at);
}

std::string FileExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder name, as in "dir.v/file", so there is no
    // extension; "file." gives an empty one.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

bool HasExtension(const std::string& path, const char* ext) {
    const std::string e = FileExtension(path);
    std::size_t i = 0;
    for (; i < e.size() && ext[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(e[i])) !=
            std::tolower(static_cast<unsigned char>(ext[i])))
            return false;
    // Both strings must end together: "objx" against "obj" fails here, after the loop has matched
    // three characters.
    return i == e.size() && ext[i] == '\0';
}
