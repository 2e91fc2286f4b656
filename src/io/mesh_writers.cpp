#include "io/mesh_writers.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "io/safe_write.h"
#include "mesh/mesh_patch.h"

const char* VertexLineFormat(double largestMagnitude) {
    return largestMagnitude < 0.01 ? "v %.9g %.9g %.9g\n" : "v %.6f %.6f %.6f\n";
}

double LargestCoordinate(const KMeshPatch& mesh) {
    double m = 0.0;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
        for (double c : n->m_coord) m = std::max(m, std::fabs(c));
    return m;
}

void WriteOBJ(std::FILE* file, KMeshPatch& mesh) {
    const char* format = VertexLineFormat(LargestCoordinate(mesh));
    int k = 1;
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList)) {
        n->m_nIndex = k++;
        std::fprintf(file, format, static_cast<double>(static_cast<float>(n->m_coord[0])),
                     static_cast<double>(static_cast<float>(n->m_coord[1])),
                     static_cast<double>(static_cast<float>(n->m_coord[2])));
    }
    for (KMeshFace* f : Items<KMeshFace>(mesh.m_faceList)) {
        std::fputs("f ", file);
        for (int c = 1; c <= f->m_nEdgeNum; ++c) {
            const KMeshNode* n = f->GetNode(c);
            std::fprintf(file, "%d ", n ? n->m_nIndex : 0);
        }
        std::fputs("\n", file);
    }
}

bool WriteOBJFile(const char* path, KMeshPatch& mesh) {
    SafeFileWriter writer(path);
    std::FILE* file = writer.Open();
    if (!file) return false;
    WriteOBJ(file, mesh);
    return writer.Commit();
}

std::string SecondModelPath(const std::string& path) {
    const std::size_t at = path.size() >= 4 ? path.size() - 4 : 0;
    return path.substr(0, at) + "(2)" + path.substr(at);
}

std::string FileExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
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
    return i == e.size() && ext[i] == '\0';
}
