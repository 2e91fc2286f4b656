// The six mesh and point readers of KMeshPatch. Each loads the whole file once and parses it
// from memory; nothing read from the file (counts, indices, lengths) is trusted before it has
// been checked against what the file can actually hold.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "io/text_scanner.h"
#include "kernel/console.h"
#include "kernel/progress.h"
#include "mesh/mesh_patch.h"

namespace {

// Element numbers are ints throughout the mesh model.
constexpr size_t kMaxNodes = INT_MAX - 1;

bool LoadOrNotify(const char* path, std::string& data) {
    if (LoadWholeFile(path, data)) return true;
    NotifyUser("Can not open the data file");
    return false;
}

void ReleaseBuffer(std::string& data) { std::string().swap(data); }

// Beyond this magnitude products of coordinates (areas, the heap keys of the path searches) leave
// the number range; the largest models met are far below it.
constexpr double kMaxCoordinate = 1e15;

bool UsableCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
bool UsablePoint(const float v[3]) { return UsableCoordinate(v[0]) && UsableCoordinate(v[1]) && UsableCoordinate(v[2]); }

// 1-based number of the line that holds pos.
long LineAt(const char* begin, const char* pos) { return 1 + std::count(begin, pos, '\n'); }

// Nothing non-finite may enter a mesh: the file is refused as a whole, the mesh left empty.
bool RefuseCoordinate(KMeshPatch& mesh, const char* kind, const char* unit, long number) {
    mesh.ClearAll();
    char text[200];
    std::snprintf(text, sizeof text, "%s file, %s %ld: a coordinate is not a finite number or is too large", kind,
                  unit, number);
    std::printf("ERROR: %s\n", text);
    NotifyUser(std::string("The file cannot be used. ") + text + ".");
    return false;
}

// Polygons that were skipped or changed, reported once per file rather than per face so that a
// broken file cannot flood the console.
struct PolygonLog {
    int tooFew = 0;       // fewer than 3 corners
    int shortRecord = 0;  // fewer indices on the line than the record announces
    int outside = 0;      // corner index outside the node table
    int relative = 0;     // negative (relative) OBJ index
    int repeated = 0;     // the same node twice
    int split = 0;        // more than 8 corners, split into a triangle fan

    void Print(const char* kind) const {
        if (tooFew)
            std::printf("WARNING: %s file: skipped %d faces with fewer than 3 corners\n", kind, tooFew);
        if (shortRecord)
            std::printf("WARNING: %s file: skipped %d faces with fewer corner indices than announced\n", kind,
                        shortRecord);
        if (outside)
            std::printf("WARNING: %s file: skipped %d faces with a corner index outside the node table\n",
                        kind, outside);
        if (relative)
            std::printf(
                "WARNING: %s file: skipped %d faces with negative (relative) indices, not supported\n", kind,
                relative);
        if (repeated)
            std::printf("WARNING: %s file: skipped %d faces that use a node twice\n", kind, repeated);
        if (split)
            std::printf("WARNING: %s file: split %d faces of more than 8 corners into triangles\n", kind,
                        split);
    }
};

// Checks a polygon of 0-based corners against the node table; tallies the reason when it fails.
bool PolygonIsValid(const int* c, int n, int nodeCount, PolygonLog& log) {
    if (n < 3) {
        ++log.tooFew;
        return false;
    }
    for (int k = 0; k < n; ++k)
        if (c[k] < 0 || c[k] >= nodeCount) {
            ++log.outside;
            return false;
        }
    bool repeated = false;
    if (n <= KMeshFace::kMaxEdges) {
        for (int i = 0; i < n && !repeated; ++i)
            for (int j = i + 1; j < n; ++j)
                if (c[i] == c[j]) {
                    repeated = true;
                    break;
                }
    } else {
        std::vector<int> sorted(c, c + n);
        std::sort(sorted.begin(), sorted.end());
        repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }
    if (repeated) ++log.repeated;
    return !repeated;
}

// Polygons ready for BuildTopology.
struct PolygonSet {
    std::vector<int> corners;
    std::vector<int> counts;

    void Add(const int* c, int n) {
        corners.insert(corners.end(), c, c + n);
        counts.push_back(n);
    }
    // Triangles (c0, ci, ci+1), the fan the OBJ format asks for.
    void AddFan(const int* c, int n) {
        for (int i = 1; i + 1 < n; ++i) {
            corners.push_back(c[0]);
            corners.push_back(c[i]);
            corners.push_back(c[i + 1]);
            counts.push_back(3);
        }
    }
};

void AddNodes(KMeshPatch& mesh, const std::vector<float>& xyz) {
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) mesh.AddNode(xyz[i], xyz[i + 1], xyz[i + 2]);
}

// The coordinates are released once the nodes hold them, before the faces and edges are made.
void BuildMesh(KMeshPatch& mesh, std::vector<float>& xyz, const PolygonSet& polys) {
    AddNodes(mesh, xyz);
    std::vector<float>().swap(xyz);
#ifdef __GLIBC__
    // Hand the parse buffers back to the system before the mesh, which dwarfs them, is built;
    // glibc would otherwise keep them resident.
    malloc_trim(0);
#endif
    if (!polys.counts.empty())
        mesh.BuildTopology(polys.corners.data(), polys.counts.data(), static_cast<int>(polys.counts.size()));
    else
        mesh.MarkBoundary();
}

const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && IsBlank(*p)) ++p;
    return p;
}

// Room for n items, in huge pages where the kernel offers them (see AdviseHugePages).
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
    v.reserve(n);
    AdviseHugePages(v.data(), n * sizeof(T));
}

// Up to three numbers of a line read as "%f %f %f"; returns how many were read.
int ParseThreeFloats(const char* p, const char* end, float v[3]) {
    for (int i = 0; i < 3; ++i) {
        p = SkipBlanks(p, end);
        const char* next = ParseFloat(p, end, v[i]);
        if (!next) return i;
        p = next;
    }
    return 3;
}

uint16_t BigEndian16(const unsigned char* b) { return static_cast<uint16_t>((b[0] << 8) | b[1]); }

float LittleEndianFloat(const unsigned char* b) {
    uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                    (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// ---- OFF ----------------------------------------------------------------------------------

bool KMeshPatch::InputOFFFile(const char* path) {
    std::string data;
    if (!LoadOrNotify(path, data)) return false;
    ClearAll();

    const char* begin = SkipByteOrderMark(data.data(), data.data() + data.size());
    const char* end = data.data() + data.size();
    // '#' comments are common in OFF files written by other tools.
    TextScanner sc(begin, end, true);
    std::vector<float> xyz;
    PolygonSet polys;
    PolygonLog log;

    std::string_view header;
    int nodeTotal = 0, faceTotal = 0, edgeTotal = 0;
    if (!sc.ReadWord(header) || !sc.ReadInt(nodeTotal) || !sc.ReadInt(faceTotal) || !sc.ReadInt(edgeTotal)) {
        std::printf("WARNING: OFF file without its node, face and edge counts\n");
        return true;
    }
    if (nodeTotal < 0 || faceTotal < 0) {
        std::printf("WARNING: OFF file with a negative count (%d nodes, %d faces)\n", nodeTotal, faceTotal);
        nodeTotal = std::max(nodeTotal, 0);
        faceTotal = std::max(faceTotal, 0);
    }
    // COFF, NOFF, STOFF...: colours, normals or texture coordinates follow x y z on the line.
    const bool extraVertexData = header != "OFF";

    // A node takes at least "0 0 0" and a separator, so the file size bounds the reservation.
    xyz.reserve(3 * std::min<size_t>(static_cast<size_t>(nodeTotal), data.size() / 6 + 1));
    bool nodesComplete = true;
    for (int i = 0; i < nodeTotal; ++i) {
        float v[3];
        if (!sc.ReadFloat(v[0]) || !sc.ReadFloat(v[1]) || !sc.ReadFloat(v[2])) {
            std::printf("WARNING: OFF file ends after %d of %d nodes; its faces are not read\n", i,
                        nodeTotal);
            nodesComplete = false;
            break;
        }
        if (!UsablePoint(v)) return RefuseCoordinate(*this, "OFF", "line", LineAt(begin, sc.Position()));
        xyz.insert(xyz.end(), v, v + 3);
        if (extraVertexData) sc.SkipLine();
    }

    if (nodesComplete) {
        if (!extraVertexData) sc.SkipLine();  // rest of the last node's line
        const int nodeCount = static_cast<int>(xyz.size() / 3);
        std::vector<int> poly;
        std::string_view line;
        int records = 0;
        bool stopped = false;
        while (records < faceTotal && !stopped && sc.NextLine(line)) {
            const char* p = SkipBlanks(line.data(), line.data() + line.size());
            const char* e = line.data() + line.size();
            if (p == e || *p == '#') continue;  // blank or comment line: no record
            ++records;
            int n = 0;
            const char* q = ParseInt(p, e, n);
            if (!q) {
                ++log.shortRecord;
                continue;
            }
            if (n == 1) {
                stopped = true;  // a one-corner record ends the face section
                break;
            }
            if (n <= 2) {
                ++log.tooFew;
                continue;
            }
            // The indices, then whatever else the line holds (colours, four extra integers) is ignored.
            poly.clear();
            for (int k = 0; k < n; ++k) {
                q = SkipBlanks(q, e);
                int idx = 0;
                const char* next = ParseInt(q, e, idx);
                if (!next) break;
                poly.push_back(idx);
                q = next;
            }
            if (static_cast<int>(poly.size()) < n) {
                ++log.shortRecord;
                continue;
            }
            if (!PolygonIsValid(poly.data(), n, nodeCount, log)) continue;
            if (n <= KMeshFace::kMaxEdges) {
                polys.Add(poly.data(), n);
            } else {
                ++log.split;
                polys.AddFan(poly.data(), n);
            }
        }
        if (records < faceTotal && !stopped)
            std::printf("WARNING: OFF file ends after %d of %d face records\n", records, faceTotal);
    }
    log.Print("OFF");
    ReleaseBuffer(data);
    BuildMesh(*this, xyz, polys);
    return true;
}

// ---- OBJ ----------------------------------------------------------------------------------

namespace {

// A corner that gives no "vt" (or "vn") index.
constexpr int kNoIndex = INT_MIN;

// One attribute of the face corners ("vt" or "vn") as written: the index each corner gives, in
// step with the corners read so far. Nothing is stored until a corner gives one, so that files
// without the attribute pay nothing for it.
struct CornerIndexColumn {
    std::vector<int> raw;
    bool used = false;

    void Add(int index, size_t cornersBefore) {
        if (!used) {
            if (index == kNoIndex) return;
            raw.assign(cornersBefore, kNoIndex);
            used = true;
        }
        raw.push_back(index);
    }
};

// The checked, 0-based corner indices of one attribute in the order of the mesh's face corners,
// with the reasons it cannot be used.
struct CornerIndexCheck {
    std::vector<int> corners;
    long missing = 0, outside = 0, relative = 0;

    void AddFan(const int* raw, int n, int available) {
        auto add = [&](int v) {
            if (v == kNoIndex)
                ++missing;
            else if (v < 0)
                ++relative;
            else if (v == 0 || v > available)
                ++outside;
            else
                corners.push_back(v - 1);
        };
        for (int i = 1; i + 1 < n; ++i) {
            add(raw[0]);
            add(raw[i]);
            add(raw[i + 1]);
        }
    }
    bool Usable(long badLines) const { return !missing && !outside && !relative && !badLines; }

    // One console line telling why the attribute is not used.
    void PrintDropped(const char* what, const char* word, int available, long badLines) const {
        std::string why;
        char part[160];
        auto append = [&](const char* text) {
            if (!why.empty()) why += ", ";
            why += text;
        };
        if (missing) {
            std::snprintf(part, sizeof part, "%ld face corners without a %s index", missing, word);
            append(part);
        }
        if (outside) {
            if (available > 0)
                std::snprintf(part, sizeof part, "%ld with a %s index outside 1..%d", outside, word, available);
            else
                std::snprintf(part, sizeof part, "%ld with a %s index but no %s line in the file", outside, word,
                              word);
            append(part);
        }
        if (relative) {
            std::snprintf(part, sizeof part, "%ld with a negative (relative) %s index, not supported", relative,
                          word);
            append(part);
        }
        if (badLines) {
            std::snprintf(part, sizeof part, "%ld %s lines without their numbers or with one not finite",
                          badLines, word);
            append(part);
        }
        std::printf("WARNING: OBJ file: %s (%s) ignored for the whole model: %s\n", what, word, why.c_str());
    }
};

}  // namespace

bool KMeshPatch::InputOBJFile(const char* path) {
    std::string data;
    if (!LoadOrNotify(path, data)) return false;
    ClearAll();

    const char* const end = data.data() + data.size();
    const char* p = SkipByteOrderMark(data.data(), end);
    std::vector<float> xyz;
    std::vector<float> texCoords, normals;  // 2 per "vt" line, 3 per "vn" line
    long badTexLines = 0, badNormalLines = 0;
    size_t texLines = 0, normalLines = 0;
    long lineNumber = 0;
    // Face lines as read: 1-based (or bad) indices, one count per line. Checked once all nodes
    // are known, so faces may come before the vertices they use.
    std::vector<int> raw;
    std::vector<int> rawCounts;
    CornerIndexColumn rawTex, rawNormal;
    int shortVertices = 0;
    bool tooManyNodes = false;
    {
        // Count the vertex and face lines first, so the tables are made once at their size
        // instead of being copied as they grow (a triangle mesh is assumed for the corners).
        size_t vertexLines = 0, faceLines = 0, faceBytes = 0;
        for (const char* q = p; q < end;) {
            const char* nl = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)));
            const char* e = nl ? nl : end;
            const char* s = SkipBlanks(q, e);
            if (e - s >= 2 && IsBlank(s[1])) {
                vertexLines += s[0] == 'v';
                if (s[0] == 'f') {
                    ++faceLines;
                    faceBytes += static_cast<size_t>(e - s);
                }
            }
            q = nl ? nl + 1 : end;
        }
        ReserveLarge(xyz, 3 * std::min(vertexLines, kMaxNodes));
        // A corner takes at least two bytes of its line: no more is reserved than the file can hold.
        ReserveLarge(raw, std::min(3 * faceLines, faceBytes / 2));
        ReserveLarge(rawCounts, faceLines);
    }

    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* e = nl ? nl : end;
        const char* s = SkipBlanks(p, e);
        p = nl ? nl + 1 : end;
        ++lineNumber;
        // A big scan takes seconds to read: the window stays live meanwhile.
        KeepProgressAlive();
        // The first word must be exactly "v", "f", "vt" or "vn".
        if (s == e || (s[0] != 'v' && s[0] != 'f')) continue;
        const bool oneLetter = e - s < 2 || IsBlank(s[1]);
        if (!oneLetter && (s[0] != 'v' || (s[1] != 't' && s[1] != 'n') || (e - s > 2 && !IsBlank(s[2]))))
            continue;
        if (!oneLetter) {
            // Attribute lines: "vt u [v [w]]" (v 0 when absent), "vn x y z".
            float v[3] = {0.0f, 0.0f, 0.0f};
            const int read = ParseThreeFloats(s + 2, e, v);
            // After a bad line the attribute is dropped anyway: only the lines are counted then.
            if (s[1] == 't') {
                ++texLines;
                if (read < 1 || !UsableCoordinate(v[0]) || !UsableCoordinate(v[1])) ++badTexLines;
                if (badTexLines)
                    std::vector<float>().swap(texCoords);
                else
                    texCoords.insert(texCoords.end(), v, v + 2);
            } else {
                ++normalLines;
                if (read < 3 || !UsablePoint(v)) ++badNormalLines;
                if (badNormalLines)
                    std::vector<float>().swap(normals);
                else
                    normals.insert(normals.end(), v, v + 3);
            }
        } else if (s[0] == 'v') {
            if (xyz.size() / 3 >= kMaxNodes) {
                tooManyNodes = true;
                continue;
            }
            float v[3] = {0.0f, 0.0f, 0.0f};
            if (ParseThreeFloats(s + 1, e, v) < 3) ++shortVertices;
            if (!UsablePoint(v)) return RefuseCoordinate(*this, "OBJ", "line", lineNumber);
            xyz.insert(xyz.end(), v, v + 3);
        } else {
            // Words split at blanks; each word is "v", "v/vt", "v//vn" or "v/vt/vn": the vertex
            // number is the integer before the first '/'.
            int count = 0;
            const char* q = s + 1;
            while (true) {
                q = SkipBlanks(q, e);
                if (q == e || *q == '#') break;
                int idx = 0, tex = kNoIndex, normal = kNoIndex;
                const char* r = ParseInt(q, e, idx);
                if (!r) {
                    idx = 0;  // no number: an index no node has
                } else if (r < e && *r == '/') {
                    int value = 0;
                    if (const char* t = ParseInt(++r, e, value)) {
                        tex = value;
                        r = t;
                    }
                    if (r < e && *r == '/' && ParseInt(r + 1, e, value)) normal = value;
                }
                rawTex.Add(tex, raw.size());
                rawNormal.Add(normal, raw.size());
                raw.push_back(idx);
                ++count;
                while (q < e && !IsBlank(*q)) ++q;
            }
            rawCounts.push_back(count);
        }
    }
    ReleaseBuffer(data);
    if (tooManyNodes) std::printf("WARNING: OBJ file: nodes beyond %zu ignored\n", kMaxNodes);
    if (shortVertices)
        std::printf(
            "WARNING: OBJ file: %d vertex lines with fewer than 3 coordinates (missing ones set to 0)\n",
            shortVertices);
    // Corners after the last one that gave an attribute give none.
    if (rawTex.used) rawTex.raw.resize(raw.size(), kNoIndex);
    if (rawNormal.used) rawNormal.raw.resize(raw.size(), kNoIndex);

    const int nodeCount = static_cast<int>(xyz.size() / 3);
    const int texCount = static_cast<int>(std::min<size_t>(texLines, INT_MAX));
    const int normalCount = static_cast<int>(std::min<size_t>(normalLines, INT_MAX));
    PolygonSet polys;
    ReserveLarge(polys.corners, raw.size());  // exact for triangle meshes
    ReserveLarge(polys.counts, rawCounts.size());
    CornerIndexCheck texCheck, normalCheck;
    if (rawTex.used) texCheck.corners.reserve(raw.size());
    if (rawNormal.used) normalCheck.corners.reserve(raw.size());
    PolygonLog log;
    size_t at = 0;
    for (int count : rawCounts) {
        int* w = raw.data() + at;
        const size_t first = at;
        at += static_cast<size_t>(count);
        bool relative = false;
        for (int k = 0; k < count; ++k) {
            if (w[k] < 0)
                relative = true;
            else
                w[k] -= 1;  // to 0-based; 0 becomes -1, outside the table
        }
        if (relative && count >= 3) {
            ++log.relative;
            continue;
        }
        if (!PolygonIsValid(w, count, nodeCount, log)) continue;
        polys.AddFan(w, count);
        if (rawTex.used) texCheck.AddFan(rawTex.raw.data() + first, count, texCount);
        if (rawNormal.used) normalCheck.AddFan(rawNormal.raw.data() + first, count, normalCount);
    }
    std::vector<int>().swap(raw);
    std::vector<int>().swap(rawTex.raw);
    std::vector<int>().swap(rawNormal.raw);
    log.Print("OBJ");

    // A face without the attribute, or one pointing nowhere, makes it unusable for the model.
    const bool texUsable = rawTex.used && !polys.counts.empty() && texCheck.Usable(badTexLines);
    const bool normalsUsable = rawNormal.used && !polys.counts.empty() && normalCheck.Usable(badNormalLines);
    if (rawTex.used && !texUsable && !polys.counts.empty())
        texCheck.PrintDropped("texture coordinates", "vt", texCount, badTexLines);
    if (rawNormal.used && !normalsUsable && !polys.counts.empty())
        normalCheck.PrintDropped("normals", "vn", normalCount, badNormalLines);
    std::unique_ptr<KCornerAttributes> attributes;
    if (texUsable || normalsUsable) {
        attributes = std::make_unique<KCornerAttributes>();
        if (texUsable) {
            attributes->texCoords = std::move(texCoords);
            attributes->texIndex = std::move(texCheck.corners);
        }
        if (normalsUsable) {
            attributes->normals = std::move(normals);
            attributes->normalIndex = std::move(normalCheck.corners);
        }
    }
    BuildMesh(*this, xyz, polys);
    m_pCornerAttributes = std::move(attributes);
    return true;
}

// ---- ASC ----------------------------------------------------------------------------------

bool KMeshPatch::InputASCFile(const char* path) {
    std::string data;
    if (!LoadOrNotify(path, data)) return false;
    ClearAll();

    TextScanner sc(SkipByteOrderMark(data.data(), data.data() + data.size()), data.data() + data.size());
    std::vector<float> xyz;
    std::string_view line;
    long lineNumber = 0;
    // Every line that starts with three numbers is a point; anything after them is ignored.
    while (sc.NextLine(line) && xyz.size() / 3 < kMaxNodes) {
        ++lineNumber;
        float v[3];
        if (ParseThreeFloats(line.data(), line.data() + line.size(), v) < 3) continue;
        if (!UsablePoint(v)) return RefuseCoordinate(*this, "ASC", "line", lineNumber);
        xyz.insert(xyz.end(), v, v + 3);
    }
    ReleaseBuffer(data);
    AddNodes(*this, xyz);
    return true;
}

// ---- BSF ----------------------------------------------------------------------------------

bool KMeshPatch::InputBSFFile(const char* path) {
    std::string data;
    if (!LoadOrNotify(path, data)) return false;
    ClearAll();

    constexpr size_t kHeaderSize = 256;
    if (data.size() < 4) {
        std::printf("ERROR: BSF file too short to hold its record type\n");
        return false;
    }
    const int type = static_cast<unsigned char>(data[3]);
    size_t recordSize = 0;
    if (type == 0)
        recordSize = 12;
    else if (type == 2)
        recordSize = 18;
    else {
        // No record size is known for other types; reading them as points would give garbage.
        std::printf("ERROR: BSF record type %d is not supported (only 0 and 2)\n", type);
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const float scale = 0.0001f;
    for (size_t at = kHeaderSize;
         at + recordSize <= data.size() && GetNodeCount() < static_cast<int>(kMaxNodes); at += recordSize) {
        const unsigned char* r = bytes + at;
        float v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = static_cast<float>(static_cast<int16_t>(BigEndian16(r + 2 * i))) * scale;
        AddNode(v[0], v[1], v[2]);
    }
    if (data.size() > kHeaderSize && (data.size() - kHeaderSize) % recordSize != 0)
        std::printf("WARNING: BSF file: %zu bytes after the last complete record ignored\n",
                    (data.size() - kHeaderSize) % recordSize);
    return true;
}

// ---- PWN ----------------------------------------------------------------------------------

bool KMeshPatch::InputPWNFile(const char* path) {
    std::string data;
    if (!LoadOrNotify(path, data)) return false;
    ClearAll();

    const char* begin = SkipByteOrderMark(data.data(), data.data() + data.size());
    TextScanner sc(begin, data.data() + data.size());
    int count = 0;
    if (!sc.ReadInt(count)) {
        std::printf("WARNING: PWN file without its point count\n");
        return true;
    }
    if (count < 0) {
        std::printf("WARNING: PWN file with a negative point count (%d)\n", count);
        return true;
    }
    // The nodes grow with what the file holds, never with what the count claims.
    std::vector<KMeshNode*> nodes;
    for (int i = 0; i < count; ++i) {
        float v[3];
        if (!sc.ReadFloat(v[0]) || !sc.ReadFloat(v[1]) || !sc.ReadFloat(v[2])) {
            std::printf("WARNING: PWN file ends after %d of %d positions\n", i, count);
            return true;
        }
        if (!UsablePoint(v)) return RefuseCoordinate(*this, "PWN", "line", LineAt(begin, sc.Position()));
        nodes.push_back(AddNode(v[0], v[1], v[2]));
    }
    for (int i = 0; i < count; ++i) {
        float v[3];
        if (!sc.ReadFloat(v[0]) || !sc.ReadFloat(v[1]) || !sc.ReadFloat(v[2])) {
            std::printf("WARNING: PWN file ends after %d of %d normals\n", i, count);
            return true;
        }
        if (!UsablePoint(v)) return RefuseCoordinate(*this, "PWN", "line", LineAt(begin, sc.Position()));
        for (int k = 0; k < 3; ++k) nodes[static_cast<size_t>(i)]->m_normal[k] = v[k];
    }
    return true;
}

// ---- raw binary points (.tmp) ---------------------------------------------------------------

bool KMeshPatch::InputBinaryFile(const char* path) {
    std::string data;
    if (!LoadOrNotify(path, data)) return false;
    ClearAll();

    constexpr size_t kRecordSize = 12;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    for (size_t at = 0; at + kRecordSize <= data.size() && GetNodeCount() < static_cast<int>(kMaxNodes);
         at += kRecordSize) {
        const unsigned char* r = bytes + at;
        const float v[3] = {LittleEndianFloat(r), LittleEndianFloat(r + 4), LittleEndianFloat(r + 8)};
        if (!UsablePoint(v))
            return RefuseCoordinate(*this, "binary point", "record", static_cast<long>(at / kRecordSize + 1));
        AddNode(v[0], v[1], v[2]);
    }
    if (data.size() % kRecordSize != 0)
        std::printf("WARNING: binary point file: %zu bytes after the last complete record ignored\n",
                    data.size() % kRecordSize);
    return true;
}
