/*
 * Loads layered depth-normal solids from LDN files, keeps each ray's samples as a singly linked
 * list owned by the LDISolid, draws them and turns them into point sets. ReadLDN reads the whole
 * file into memory and walks it with ByteReader, checking every count and number against the bytes
 * left. It builds a temporary solid and swaps it into the target only once everything has parsed.
 * SamplePosition is the one mapping from a ray cell and a depth to 3D, and reading, drawing and
 * conversion all share it.
 */
#include "pointset/ldi_solid.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "io/text_scanner.h"
#include "mesh/body.h"
#include "mesh/mesh_patch.h"

namespace {

// Largest resolution accepted: 3 x n x n ray heads must stay a sane allocation even before the
// file size check below rejects a grid the file cannot hold.
constexpr int kMaxLDNResolution = 16384;
// A ray record is its int32 sample count followed by that many samples; an empty ray still takes
// these 4 bytes.
constexpr long long kRayRecordMinBytes = 4;  // the count alone
// A sample is its depth and three normal components, 8 bytes each.
constexpr long long kSampleBytes = 4 * 8;

// Little-endian readers over a byte buffer; false once the buffer is exhausted.
struct ByteReader {
    const unsigned char* data;
    size_t size;
    size_t pos = 0;
    size_t Remaining() const { return size - pos; }
    bool ReadInt(int32_t& v) {
        if (Remaining() < 4) return false;
        // data[pos] lands in the lowest bits. Copying the bits into the signed value turns counts
        // of 2^31 or more negative, which ReadLDN rejects.
        uint32_t u = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                     uint32_t(data[pos + 3]) << 24;
        pos += 4;
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool ReadDouble(double& v) {
        if (Remaining() < 8) return false;
        uint64_t u = 0;
        // Starting at the highest-addressed byte leaves data[pos] in the lowest byte, so the read
        // is little-endian whatever the host order.
        for (int b = 7; b >= 0; --b) u = (u << 8) | data[pos + b];
        pos += 8;
        std::memcpy(&v, &u, 8);
        return true;
    }
};

// fread returns 0 both at the end and on a read error, so ferror tells them apart and a failed
// read is not taken for a short file.
bool ReadWholeFile(FILE* f, std::vector<unsigned char>& bytes) {
    unsigned char buf[1 << 16];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    return !ferror(f);
}

}  // namespace

LDISolid::~LDISolid() { FreeSamples(); }

// Saves m_pNext before each delete. m_nRes is left unchanged, so the vectors stay empty until
// Resize refills them.
void LDISolid::FreeSamples() {
    for (auto& heads : m_rayHeads) {
        for (LDISolidNode* s : heads) {
            while (s) {
                LDISolidNode* next = s->m_pNext;
                delete s;
                s = next;
            }
        }
        heads.clear();
    }
    for (auto& counts : m_rayCounts) counts.clear();
}

void LDISolid::Resize(int n) {
    FreeSamples();
    m_nRes = n > 0 ? n : 0;
    const size_t cells = size_t(m_nRes) * size_t(m_nRes);
    for (int f = 0; f < 3; ++f) {
        m_rayHeads[f].assign(cells, nullptr);
        m_rayCounts[f].assign(cells, 0);
    }
}

// The family picks the axis that carries the depth; i and j step along the other two axes by
// m_spacing. Example: family 1, i 2, j 3, spacing 0.5 and origin 0 give (1.5, depth, 1.0).
void LDISolid::SamplePosition(int family, int i, int j, double depth, double out[3]) const {
    const double* o = m_origin;
    const double w = m_spacing;
    switch (family) {
        case 0:
            out[0] = o[0] + depth, out[1] = o[1] + w * i, out[2] = o[2] + w * j;
            break;
        case 1:
            out[0] = o[0] + w * j, out[1] = o[1] + depth, out[2] = o[2] + w * i;
            break;
        default:
            out[0] = o[0] + w * i, out[1] = o[1] + w * j, out[2] = o[2] + depth;
            break;
    }
}

// Sums the stored counts instead of walking the lists; ReadLDN keeps each count equal to its list
// length.
long long LDISolid::SampleCount() const {
    long long total = 0;
    for (const auto& counts : m_rayCounts)
        for (int c : counts) total += c;
    return total;
}

// After ReadLDN's swap the previous samples sit in its temporary solid and are freed with it.
void LDISolid::Swap(LDISolid& other) {
    std::swap(m_nRes, other.m_nRes);
    for (int f = 0; f < 3; ++f) {
        m_rayHeads[f].swap(other.m_rayHeads[f]);
        m_rayCounts[f].swap(other.m_rayCounts[f]);
    }
    std::swap(m_origin, other.m_origin);
    std::swap(m_spacing, other.m_spacing);
}

LDISolidBody::LDISolidBody(LDISolid* solid) : m_pSolid(solid ? solid : new LDISolid) {}

LDISolidBody::~LDISolidBody() { delete m_pSolid; }

// Draws one line per sample, red, green or blue by family, from the sample along its normal times
// half a spacing. The normal is used as read, so unit normals give strokes half a spacing long.
void LDISolidBody::drawProfile() {
    const LDISolid* s = m_pSolid;
    if (!s || s->m_nRes == 0) return;
    static const float kColors[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double half = 0.5 * s->m_spacing;
    const int n = s->m_nRes;
    glBegin(GL_LINES);
    for (int f = 0; f < 3; ++f) {
        glColor3fv(kColors[f]);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                for (const LDISolidNode* p = s->m_rayHeads[f][size_t(i) * n + j]; p; p = p->m_pNext) {
                    double a[3];
                    s->SamplePosition(f, i, j, p->m_depth, a);
                    glVertex3dv(a);
                    glVertex3d(a[0] + half * p->m_normal[0], a[1] + half * p->m_normal[1],
                               a[2] + half * p->m_normal[2]);
                }
            }
        }
    }
    glEnd();
}

// Layout, all little-endian: int32 n, double spacing and three double origin values (36 bytes).
// Then come the x, y and z ray records of each cell (i, j), in row order.
bool ReadLDN(const char* path, LDISolid* solid) {
    // Regular files only: a FIFO would block the open, a device never end.
    FILE* f = path && IsReadableInputFile(path) ? fopen(path, "rb") : nullptr;
    if (!f) {
        printf("LDNI File Import Error!\n");
        return false;
    }
    std::vector<unsigned char> bytes;
    bool readOk = ReadWholeFile(f, bytes);
    fclose(f);
    if (!readOk || !solid) {
        printf("ERROR: LDN file %s could not be read\n", path);
        return false;
    }
    ByteReader in{bytes.data(), bytes.size()};
    int32_t n = 0;
    double w = 0, origin[3] = {0, 0, 0};
    if (!in.ReadInt(n) || !in.ReadDouble(w) || !in.ReadDouble(origin[0]) || !in.ReadDouble(origin[1]) ||
        !in.ReadDouble(origin[2])) {
        printf("ERROR: LDN file %s is too short for its header\n", path);
        return false;
    }
    if (n <= 0 || n > kMaxLDNResolution) {
        printf("ERROR: LDN file %s has an invalid resolution %d\n", path, n);
        return false;
    }
    // The view's range is 100 spacings in single precision: that must be finite too.
    if (!std::isfinite(w) || w <= 0 || !std::isfinite(static_cast<float>(100.0 * w)) ||
        !std::isfinite(origin[0]) || !std::isfinite(origin[1]) || !std::isfinite(origin[2])) {
        printf("ERROR: LDN file %s has an invalid ray spacing or origin\n", path);
        return false;
    }
    // Every ray needs at least its count: n 2 gives 12 rays, which is 48 bytes after the header.
    // With n capped, the product stays far inside long long.
    const long long rays = 3LL * n * n;
    if (rays * kRayRecordMinBytes > static_cast<long long>(in.Remaining())) {
        printf("ERROR: LDN file %s is truncated: %lld rays do not fit in %zu bytes\n", path, rays,
               in.Remaining());
        return false;
    }
    // Any early return below destroys this local solid along with the samples linked so far; solid
    // is not touched until the swap.
    LDISolid fresh;
    fresh.Resize(n);
    fresh.m_spacing = w;
    std::memcpy(fresh.m_origin, origin, sizeof origin);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const size_t cell = size_t(i) * n + j;
            for (int fam = 0; fam < 3; ++fam) {
                int32_t m = 0;
                if (!in.ReadInt(m)) {
                    printf("ERROR: LDN file %s is truncated at ray (%d, %d)\n", path, i, j);
                    return false;
                }
                // Once m samples of 32 bytes fit in what remains, the ReadDouble calls below
                // cannot fail, so their results go unchecked. Room for later counts is checked
                // only when those counts are read.
                if (m < 0 ||
                    static_cast<long long>(m) * kSampleBytes > static_cast<long long>(in.Remaining())) {
                    printf("ERROR: LDN file %s: ray (%d, %d) claims %d samples, more than the file holds\n",
                           path, i, j, m);
                    return false;
                }
                LDISolidNode* tail = nullptr;
                for (int s = 0; s < m; ++s) {
                    auto* node = new LDISolidNode;
                    (tail ? tail->m_pNext : fresh.m_rayHeads[fam][cell]) = node;
                    tail = node;
                    in.ReadDouble(node->m_depth);
                    for (double& c : node->m_normal) in.ReadDouble(c);
                    double position[3];
                    // The position is checked, not just the depth, because origin plus a finite
                    // depth can overflow.
                    fresh.SamplePosition(fam, i, j, node->m_depth, position);
                    if (!std::isfinite(position[0]) || !std::isfinite(position[1]) ||
                        !std::isfinite(position[2]) || !std::isfinite(node->m_normal[0]) ||
                        !std::isfinite(node->m_normal[1]) || !std::isfinite(node->m_normal[2])) {
                        printf("ERROR: LDN file %s: ray (%d, %d) holds a non-finite sample\n", path, i, j);
                        return false;
                    }
                }
                // Stored only after every sample of the ray passed, so it matches the list.
                fresh.m_rayCounts[fam][cell] = m;
            }
        }
    }
    if (in.Remaining() != 0)
        printf("WARNING: LDN file %s has %zu bytes after the last ray, ignored\n", path, in.Remaining());
    solid->Swap(fresh);
    return true;
}

bool ReadLDN(const char* path, LDISolidBody* body) {
    if (!body || !body->m_pSolid) return false;
    if (!ReadLDN(path, body->m_pSolid)) return false;
    // The float check in ReadLDN keeps GetRange's conversion of this value finite.
    body->m_range = 100.0 * body->m_pSolid->m_spacing;
    return true;
}

long long GetSampleCount(const LDISolidBody* body) {
    return body && body->m_pSolid ? body->m_pSolid->SampleCount() : 0;
}

// The body is pushed into entityList before it is filled, so the list owns it throughout. Each
// node takes its position from SamplePosition and a copy of the sample's normal.
KBody* ConvertToPointSet(const LDISolidBody* body, std::vector<std::unique_ptr<KBody>>& entityList) {
    if (!body || !body->m_pSolid) return nullptr;
    const LDISolid& s = *body->m_pSolid;
    auto owned = std::make_unique<KBody>();
    KBody* out = owned.get();
    KMeshPatch* patch = out->m_pPatch;
    patch->m_nModel = 1;
    entityList.push_back(std::move(owned));
    const int n = s.m_nRes;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            for (int fam = 0; fam < 3; ++fam) {
                for (const LDISolidNode* p = s.m_rayHeads[fam][size_t(i) * n + j]; p; p = p->m_pNext) {
                    double pos[3];
                    s.SamplePosition(fam, i, j, p->m_depth, pos);
                    KMeshNode* node = patch->AddNode(pos[0], pos[1], pos[2]);
                    for (int r = 0; r < 3; ++r) node->m_normal[r] = p->m_normal[r];
                }
            }
        }
    }
    return out;
}
