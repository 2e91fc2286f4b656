#include "io/seed_normals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "io/text_scanner.h"
#include "kernel/console.h"
#include "mesh/mesh_patch.h"

namespace {

constexpr float kMatchTolerance = 0.001f;
// Grid cells four times the tolerance: a match is at most one cell away on each axis, with room
// for the rounding of the cell computation.
constexpr double kCellSize = 0.004;
constexpr double kCellClamp = 1099511627776.0;  // 2^40; far cells merge, which only adds candidates

int64_t CellOf(float v) {
    double c = std::floor(static_cast<double>(v) / kCellSize);
    return static_cast<int64_t>(std::clamp(c, -kCellClamp, kCellClamp));
}

uint64_t Mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Colliding keys only merge cells, so a lookup may see extra candidates but never misses one.
uint64_t CellKey(int64_t cx, int64_t cy, int64_t cz) {
    return Mix(static_cast<uint64_t>(cx) + Mix(static_cast<uint64_t>(cy) + Mix(static_cast<uint64_t>(cz))));
}

bool Matches(const float node[3], const float pos[3]) {
    for (int i = 0; i < 3; ++i) {
        float d = node[i] - pos[i];
        if (!(std::fabs(d) < kMatchTolerance)) return false;
    }
    return true;
}

}  // namespace

bool ReadSeedNormals(KMeshPatch& target, const char* path) {
    std::string data;
    if (!LoadWholeFile(path, data)) {
        NotifyUser("Can not open the data file");
        return false;
    }
    TextScanner sc(data.data(), data.data() + data.size());
    int count = 0;
    if (!sc.ReadInt(count)) {
        std::printf("WARNING: seed normal file without its entry count\n");
        return true;
    }
    if (count < 0) {
        std::printf("WARNING: seed normal file with a negative entry count (%d)\n", count);
        return true;
    }
    // Position and normal per entry, growing with what the file holds.
    std::vector<float> entries;
    for (int i = 0; i < count; ++i) {
        float e[6];
        bool ok = true;
        for (int k = 0; k < 6 && ok; ++k) ok = sc.ReadFloat(e[k]);
        if (!ok) {
            std::printf("WARNING: seed normal file ends after %d of %d entries\n", i, count);
            break;
        }
        entries.insert(entries.end(), e, e + 6);
    }
    std::string().swap(data);
    if (entries.empty()) return true;

    // Nodes in single precision, bucketed by grid cell.
    std::vector<KMeshNode*> nodes;
    std::vector<float> coords;
    std::vector<std::pair<uint64_t, int>> cells;
    nodes.reserve(target.GetNodeCount());
    coords.reserve(3 * static_cast<size_t>(target.GetNodeCount()));
    for (KMeshNode* n : Items<KMeshNode>(target.m_nodeList)) {
        float f[3];
        for (int i = 0; i < 3; ++i) f[i] = static_cast<float>(n->m_coord[i]);
        // A non-finite coordinate never differs from anything by less than the tolerance.
        if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2])) continue;
        cells.emplace_back(CellKey(CellOf(f[0]), CellOf(f[1]), CellOf(f[2])), static_cast<int>(nodes.size()));
        nodes.push_back(n);
        coords.insert(coords.end(), f, f + 3);
    }
    std::sort(cells.begin(), cells.end());

    for (size_t e = 0; e + 5 < entries.size(); e += 6) {
        const float* pos = &entries[e];
        const float* normal = &entries[e + 3];
        if (!std::isfinite(pos[0]) || !std::isfinite(pos[1]) || !std::isfinite(pos[2])) continue;
        const int64_t cx = CellOf(pos[0]), cy = CellOf(pos[1]), cz = CellOf(pos[2]);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const uint64_t key = CellKey(cx + dx, cy + dy, cz + dz);
                    auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, -1));
                    for (; it != cells.end() && it->first == key; ++it) {
                        const int k = it->second;
                        if (!Matches(&coords[3 * static_cast<size_t>(k)], pos)) continue;
                        for (int i = 0; i < 3; ++i) nodes[static_cast<size_t>(k)]->m_normal[i] = normal[i];
                    }
                }
    }
    return true;
}
