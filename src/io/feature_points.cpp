/*
 * Reads, writes and snaps the feature points of a mesh; each point is a vertex, a point on an edge
 * or a barycentric point on a triangle. A file holds one line per slot and is read in slot order
 * into a FeaturePointTable. Lines of the forms 'n', 'e' and 'f', and bare vertex numbers, are
 * resolved through tables built from the elements' m_nIndex. A bad line is warned about and its
 * slot left empty without stopping the read. A FeaturePoint owns the edge or face node it is given
 * and frees it on Reset, which every setter calls first. The writer prints the same forms back,
 * rounded to float, so that its output reads back the same.
 */
#include "io/feature_points.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/safe_write.h"
#include "io/text_scanner.h"
#include "kernel/progress.h"

namespace {

// A weight below this counts as absent when a picked point is snapped.
constexpr double kPresentWeight = 0.005;
// Longest line the format allows; longer lines are cut there.
constexpr std::size_t kMaxLine = 254;
// Face weights must sum to 1 within this: 1e-6, plus the rounding of three weights written with
// six decimals, so that files this program writes are read back.
constexpr double kWeightSumTolerance = 2.5e-6;

// Reads one line without its end; false at the end of the file when nothing was left.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters past kMaxLine are dropped but still consumed up to the newline, so the next
        // call starts at the next line.
        if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
    }
    // A last line with no newline still counts, because any is set by its first character; a
    // Windows line end loses its carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// Number parsers that accept only a complete number at the front of s and move s past it.
bool ParseInt(const char*& s, int& v) {
    char* end = nullptr;
    errno = 0;
    long x = std::strtol(s, &end, 10);
    // strtol skips leading blanks, so " 12" reads as 12 and leaves s just after the digits; the
    // bounds keep the value inside int.
    if (end == s || errno == ERANGE || x < -2147483647L || x > 2147483647L) return false;
    v = static_cast<int>(x);
    s = end;
    return true;
}

// Values are single precision in the file.
bool ParseFloat(const char*& s, double& v) {
    char* end = nullptr;
    // strtof rounds to float, the precision the writer prints, and an overflow gives infinity,
    // which is refused.
    float x = std::strtof(s, &end);
    if (end == s || !std::isfinite(x)) return false;
    v = x;
    s = end;
    return true;
}

// Elements by m_nIndex, built once per file instead of walking a list per line.
template <class T>
std::vector<T*> IndexTable(const ZolObList& list) {
    // Slot 0 stays null so that the 1-based m_nIndex is the position in the vector. An index
    // outside 1..count, or one already taken by an earlier element, is skipped, so the first
    // element with a given number wins.
    std::vector<T*> table(static_cast<std::size_t>(list.GetCount()) + 1, nullptr);
    for (T* e : Items<T>(list)) {
        KeepProgressAlive();
        if (e->m_nIndex >= 1 && e->m_nIndex <= list.GetCount() && !table[e->m_nIndex]) table[e->m_nIndex] = e;
    }
    return table;
}

template <class T>
T* Lookup(const std::vector<T*>& table, int index) {
    // Zero, negative and too-large numbers from the file give null, which the reader reports as a
    // missing element.
    return (index >= 1 && static_cast<std::size_t>(index) < table.size()) ? table[index] : nullptr;
}

}  // namespace

void FeaturePoint::Reset() {
    // Only the edge and face nodes are owned and deleted; node belongs to the mesh and is only
    // forgotten. Type -1 marks an empty point.
    delete edgeNode;
    delete faceNode;
    node = nullptr;
    edgeNode = nullptr;
    faceNode = nullptr;
    type = -1;
}

void FeaturePoint::SetVertex(KMeshNode* n) {
    // Because Reset runs first, an owned node held before is freed, and a null argument leaves the
    // point empty.
    Reset();
    if (!n) return;
    type = 0;
    node = n;
}

void FeaturePoint::SetEdgePoint(BRV_ATTRIB_EDGENODE* e) {
    Reset();
    if (!e) return;
    type = 1;
    edgeNode = e;
}

void FeaturePoint::SetFacePoint(BRV_ATTRIB_FACENODE* f) {
    Reset();
    if (!f) return;
    type = 2;
    faceNode = f;
}

void FeaturePoint::SetFromBarycentric(double w1, double w2, double w3, KMeshFace* face) {
    if (!IsEmpty()) Reset();
    // The weights and the edge numbering below are those of a triangle.
    if (!face || face->m_nEdgeNum != 3) return;
    KMeshNode* n[3] = {face->GetNode(1), face->GetNode(2), face->GetNode(3)};
    if (!n[0] || !n[1] || !n[2]) return;
    const double w[3] = {w1, w2, w3};
    // The pattern of weights of at least 0.005 chooses vertex, edge or face. For example, (0.998,
    // 0.001, 0.001) gives vertex 1, (0.5, 0.497, 0.003) gives edge 1, and (0.3, 0.3, 0.4) stays a
    // face point.
    const bool p1 = w1 >= kPresentWeight, p2 = w2 >= kPresentWeight, p3 = w3 >= kPresentWeight;

    // Edge i of the face runs from node i to node i + 1 (edge 3 closes back to node 1).
    auto onEdge = [&](int i) {
        KMeshEdge* edge = face->GetEdge(i);
        if (!edge) return;
        // a and b are the 0-based nodes at the ends of edge i: edge 1 gives 0 and 1, and edge 3
        // gives 2 and 0.
        const int a = i - 1, b = i % 3;
        auto* en = new BRV_ATTRIB_EDGENODE;
        en->m_pEdge = edge;
        // m_t takes the weight of whichever node is the mesh edge's end node. With weights (0.3,
        // 0.7, 0) on edge 1, whose end node is node 2, t becomes 0.7.
        en->m_t = edge->m_pEndNode == n[b] ? w[b] : w[a];
        SetEdgePoint(en);
    };

    if (p1 && !p2 && !p3)
        SetVertex(n[0]);
    else if (!p1 && !p2)
        SetVertex(n[2]);
    else if (!p1 && p2 && !p3)
        SetVertex(n[1]);
    else if (!p1 && p2 && p3)
        onEdge(2);
    else if (p1 && !p2 && p3)
        onEdge(3);
    else if (p1 && p2 && !p3)
        onEdge(1);
    else {
        auto* fn = new BRV_ATTRIB_FACENODE;
        fn->m_bary[0] = w1;
        fn->m_bary[1] = w2;
        fn->m_bary[2] = w3;
        fn->m_pFace = face;
        SetFacePoint(fn);
    }
}

bool FeaturePoint::GetPosition(double& x, double& y, double& z) const {
    switch (type) {
        case 0:
            if (!node) return false;
            node->GetPosition(x, y, z);
            return true;
        case 1:
            if (!edgeNode || !edgeNode->m_pEdge) return false;
            edgeNode->GetPosition(x, y, z);
            return true;
        case 2:
            if (!faceNode || !faceNode->m_pFace) return false;
            faceNode->GetPosition(x, y, z);
            return true;
        default:
            return false;
    }
}

void ResetTable(FeaturePointTable& table) {
    for (FeaturePoint& fp : table) fp.Reset();
}

FeaturePointReadResult ReadFeaturePoints(std::FILE* file, KMeshPatch& mesh, FeaturePointTable& table,
                                         const std::function<void(int slot)>& onSlotSet) {
    FeaturePointReadResult result;
    // The table is cleared before the file is checked, so a null file leaves an empty table and
    // zero counts.
    ResetTable(table);
    if (!file) return result;

    const std::vector<KMeshNode*> nodes = IndexTable<KMeshNode>(mesh.m_nodeList);
    const std::vector<KMeshEdge*> edges = IndexTable<KMeshEdge>(mesh.m_edgeList);
    const std::vector<KMeshFace*> faces = IndexTable<KMeshFace>(mesh.m_faceList);

    auto reject = [&](int k, const char* what, const std::string& line) {
        // Warnings print the slot 1-based and show at most 60 characters of the line, with each
        // control or non-ASCII byte shown as '?'.
        std::string shown = line.substr(0, 60);  // a binary file must not flood the console
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
        std::printf("WARNING: feature point %d: %s: \"%s\"\n", k + 1, what, shown.c_str());
        ++result.rejectedLines;
    };
    auto setVertex = [&](int k, KMeshNode* node) {
        // The warning needs the node's earlier slot to still hold it in this table; since the
        // table was just reset, an m_nFeatureIndex left from an earlier read does not match.
        if (node->m_nFeatureIndex >= 0 && node->m_nFeatureIndex < k &&
            table[node->m_nFeatureIndex].node == node)
            std::printf("WARNING: feature points %d and %d are the same vertex %d\n",
                        node->m_nFeatureIndex + 1, k + 1, node->m_nIndex);
        node->m_nFeatureIndex = k;
        node->m_bIncluded = 1;
        table[k].SetVertex(node);
    };

    std::string line;
    int k = 0;
    // Line k fills slot k; reading stops after kFeatureSlotNum lines or at the end of the file,
    // and a short file leaves the remaining slots empty.
    for (; k < kFeatureSlotNum && ReadLine(file, line); ++k) {
        if (k == 0 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // UTF-8 byte order mark
        // A NUL byte anywhere makes the line unreadable; its slot stays empty and reading goes on.
        if (line.find('\0') != std::string::npos) {  // a binary file
            reject(k, "cannot read", line);
            continue;
        }
        const char* s = line.c_str();
        while (*s == ' ' || *s == '\t') ++s;
        const char* wordEnd = s;
        while (*wordEnd && *wordEnd != ' ' && *wordEnd != '\t') ++wordEnd;
        const std::string word(s, wordEnd);
        const char* rest = wordEnd;

        // For example, "n 12" gives vertex 12, "e 7 0.25" a point a quarter along edge 7, and "f 3
        // 0.2 0.3 0.5" a point inside face 3.
        if (word == "n") {
            int v;
            if (!ParseInt(rest, v)) {
                reject(k, "missing or bad number", line);
                continue;
            }
            KMeshNode* node = Lookup(nodes, v);
            if (!node) {
                reject(k, "no such vertex", line);
                continue;
            }
            setVertex(k, node);
        } else if (word == "e") {
            int v;
            double t;
            if (!ParseInt(rest, v) || !ParseFloat(rest, t)) {
                reject(k, "missing or bad number", line);
                continue;
            }
            KMeshEdge* edge = Lookup(edges, v);
            if (!edge) {
                reject(k, "no such edge", line);
                continue;
            }
            if (t < 0.0 || t > 1.0) {
                reject(k, "edge parameter outside 0..1", line);
                continue;
            }
            auto* en = new BRV_ATTRIB_EDGENODE;
            en->m_pEdge = edge;
            en->m_t = t;
            table[k].SetEdgePoint(en);
        } else if (word == "f") {
            int v;
            double w1, w2, w3;
            if (!ParseInt(rest, v) || !ParseFloat(rest, w1) || !ParseFloat(rest, w2) ||
                !ParseFloat(rest, w3)) {
                reject(k, "missing or bad number", line);
                continue;
            }
            KMeshFace* face = Lookup(faces, v);
            if (!face) {
                reject(k, "no such face", line);
                continue;
            }
            if (face->m_nEdgeNum != 3) {
                reject(k, "face is not a triangle", line);
                continue;
            }
            if (w1 < 0.0 || w1 > 1.0 || w2 < 0.0 || w2 > 1.0 || w3 < 0.0 || w3 > 1.0) {
                reject(k, "face weight outside 0..1", line);
                continue;
            }
            // Example: 0.333333 written three times sums to 0.999999, which is 1e-6 off and
            // passes.
            if (std::fabs(w1 + w2 + w3 - 1.0) > kWeightSumTolerance) {
                reject(k, "face weights do not sum to 1", line);
                continue;
            }
            table[k].SetFromBarycentric(w1, w2, w3, face);
            if (table[k].IsEmpty()) {
                reject(k, "broken face", line);
                continue;
            }
            // A face point that snapped onto a vertex is registered like an 'n' line, so its node
            // is marked and repeats are warned about.
            if (table[k].type == 0) setVertex(k, table[k].node);
        } else {
            // NULL, an empty line or a bare vertex number.
            int v;
            const char* p = line.c_str();
            if (!ParseInt(p, v)) {
                // NULL and empty lines leave the slot empty without a warning and are not counted
                // in slotsSet.
                if (word != "NULL" && !word.empty()) reject(k, "cannot read", line);
                continue;
            }
            KMeshNode* node = Lookup(nodes, v);
            if (!node) {
                reject(k, "no such vertex", line);
                continue;
            }
            setVertex(k, node);
        }
        // Only slots that were actually set get here; onSlotSet receives the slot number counted
        // from 0.
        ++result.slotsSet;
        if (onSlotSet) onSlotSet(k);
    }

    // The rest of the file is scanned only when every slot was filled; lines holding only blanks
    // or tabs do not count as extra.
    if (k == kFeatureSlotNum) {
        while (ReadLine(file, line)) {
            if (line.find_first_not_of(" \t") != std::string::npos) {
                result.extraLines = true;
                std::printf("WARNING: the feature point file has more than %d lines; the rest is ignored\n",
                            kFeatureSlotNum);
                break;
            }
        }
    }
    return result;
}

void WriteFeaturePoints(std::FILE* file, const FeaturePointTable& table) {
    for (const FeaturePoint& fp : table) {
        // One line per slot, in slot order, so that reading the file back puts each point in its
        // own slot; an empty or dangling point becomes NULL.
        if (fp.type == 0 && fp.node) {
            std::fprintf(file, "n %d\n", fp.node->m_nIndex);
        } else if (fp.type == 1 && fp.edgeNode && fp.edgeNode->m_pEdge) {
            std::fprintf(file, "e %d %f\n", fp.edgeNode->m_pEdge->m_nIndex,
                         static_cast<double>(static_cast<float>(fp.edgeNode->m_t)));
        } else if (fp.type == 2 && fp.faceNode && fp.faceNode->m_pFace) {
            const double* w = fp.faceNode->m_bary;
            std::fprintf(file, "f %d %f %f %f\n", fp.faceNode->m_pFace->m_nIndex,
                         static_cast<double>(static_cast<float>(w[0])),
                         static_cast<double>(static_cast<float>(w[1])),
                         static_cast<double>(static_cast<float>(w[2])));
        } else {
            std::fprintf(file, "NULL\n");
        }
    }
}

bool ReadFeaturePointFile(const char* path, KMeshPatch& mesh, FeaturePointTable& table,
                          FeaturePointReadResult* result) {
    // Returns false only when the file cannot be opened, and then leaves the table as it was;
    // rejected lines are reported through result.
    if (!IsReadableInputFile(path)) return false;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return false;
    FeaturePointReadResult r = ReadFeaturePoints(file, mesh, table);
    std::fclose(file);
    if (result) *result = r;
    return true;
}

bool WriteFeaturePointFile(const char* path, const FeaturePointTable& table) {
    SafeFileWriter writer(path);
    std::FILE* file = writer.Open();
    if (!file) return false;
    WriteFeaturePoints(file, table);
    // Success is decided by Commit, not by the writes above.
    return writer.Commit();
}

int BuildFeatureNodeIndexArray(const FeaturePointTable& table, int indices[kFeatureSlotNum]) {
    int notVertex = 0;
    for (int k = 0; k < kFeatureSlotNum; ++k) {
        const FeaturePoint& fp = table[k];
        // Slots that are not vertices get -1; the count returned is the non-empty slots that give
        // no vertex node, which are the edge and face points.
        indices[k] = -1;
        if (fp.type == 0 && fp.node)
            indices[k] = fp.node->m_nIndex;
        else if (!fp.IsEmpty())
            ++notVertex;
    }
    return notVertex;
}
