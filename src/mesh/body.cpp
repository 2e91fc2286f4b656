/*
 * Draws a KBody's mesh patch in several OpenGL styles. The body creates and owns its KMeshPatch
 * and clears it before deleting it. The draw methods read the patch's node, edge and face lists
 * and its display flags, while drawBaseDomain reads the path slots and places their items through
 * PathPoint. DrawFaces batches all triangles into one GL_TRIANGLES block and takes callbacks for
 * per-face and per-corner state; DrawScalarShading adds iso-lines. RegionColor and ColorMap turn
 * region indices and scalar values into RGB components in 0..1.
 */
#include "mesh/body.h"

#include <GL/gl.h>

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mesh/attributes.h"
#include "mesh/mesh_patch.h"

// Empties both path lists and clears the flag of all kMaxPaths entries, not only the first
// m_nPathNum.
void PathSlot::Reset() {
    for (int k = 0; k < kMaxPaths; ++k) {
        m_candidatePaths[k].RemoveAll();
        m_paths[k].RemoveAll();
        m_flags[k] = 0;
    }
    m_nPathNum = 0;
}

KBody::KBody() : m_pPatch(new KMeshPatch) {}

KBody::KBody(KModelView* view) : m_pPatch(new KMeshPatch), m_pView(view) {}

KBody::~KBody() {
    m_pPatch->ClearAll();
    delete m_pPatch;
}

namespace {

// Entry 37 has a red above 255 on purpose: it saturates.
// clang-format off
const int kRegionTable[40][3] = {
    {255, 255, 5},   {0, 255, 255},   {128, 255, 0},   {128, 128, 64},  {255, 0, 128},
    {128, 128, 192}, {255, 128, 192}, {255, 128, 0},   {255, 128, 255}, {128, 128, 192},
    {255, 0, 255},   {23, 128, 192},  {255, 255, 128}, {128, 128, 64},  {0, 128, 255},
    {12, 255, 34},   {255, 23, 25},   {255, 214, 202}, {255, 23, 0},    {128, 67, 123},
    {255, 56, 234},  {123, 34, 5},    {234, 56, 123},  {78, 5, 23},     {255, 0, 0},
    {0, 234, 34},    {128, 67, 12},   {255, 214, 202}, {23, 156, 1},    {21, 234, 134},
    {255, 255, 0},   {26, 89, 34},    {128, 67, 123},  {255, 255, 128}, {15, 134, 6},
    {24, 87, 45},    {187, 34, 31},   {344, 2, 143},   {32, 44, 54},    {11, 233, 4},
};
// clang-format on

void Vertex(const double* p) { glVertex3d(p[0], p[1], p[2]); }
void Normal(const double* n) { glNormal3d(n[0], n[1], n[2]); }

// Position of a path item: a node, the midpoint of an edge or an edge node on its edge.
bool PathPoint(ZolObject* item, double p[3]) {
    // Returns false, leaving p unset, for an edge without both end nodes, for an edge node with no
    // edge, and for any other kind. Callers then skip that point.
    switch (item->m_nType) {
        case KIND_NODE: {
            const double* c = static_cast<KMeshNode*>(item)->m_coord;
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
            return true;
        }
        case KIND_EDGE: {
            auto* e = static_cast<KMeshEdge*>(item);
            if (!e->m_pStartNode || !e->m_pEndNode) return false;
            for (int i = 0; i < 3; ++i)
                p[i] = 0.5 * (e->m_pStartNode->m_coord[i] + e->m_pEndNode->m_coord[i]);
            return true;
        }
        case KIND_EDGENODE: {
            auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(item);
            if (!en->m_pEdge) {
                std::printf("ERROR: no edge is attached yet!\n");
                return false;
            }
            en->GetPosition(p[0], p[1], p[2]);
            return true;
        }
        default:
            return false;
    }
}

// Faces as triangles where they are triangles; one begin/end for all of them keeps the cached
// display list small.
template <class CornerFn, class FaceFn>
void DrawFaces(KMeshPatch& mesh, FaceFn beforeFace, CornerFn corner) {
    // Faces with three edges share one GL_TRIANGLES block, and every other face gets its own
    // GL_POLYGON, so beforeFace runs inside a begin/end pair in both cases. Corners whose GetNode
    // returns null are skipped.
    glBegin(GL_TRIANGLES);
    for (ZolObject* o : mesh.m_faceList) {
        auto* f = static_cast<KMeshFace*>(o);
        if (f->m_nEdgeNum != 3) continue;
        beforeFace(f);
        for (int k = 1; k <= 3; ++k)
            if (KMeshNode* n = f->GetNode(k)) corner(f, n);
    }
    glEnd();
    for (ZolObject* o : mesh.m_faceList) {
        auto* f = static_cast<KMeshFace*>(o);
        if (f->m_nEdgeNum == 3) continue;
        glBegin(GL_POLYGON);
        beforeFace(f);
        for (int k = 1; k <= f->m_nEdgeNum; ++k)
            if (KMeshNode* n = f->GetNode(k)) corner(f, n);
        glEnd();
    }
}

// The grey level g = value * 0.5 / top + 0.5 maps 0 to 0.5 and the largest value to 1, so with top
// 4 a node at 2 gets 0.75. Because top starts at -1, an empty node list or all non-positive values
// give scale 0.
void DrawScalarShading(KMeshPatch& mesh) {
    double top = -1.0;
    for (ZolObject* o : mesh.m_nodeList) top = std::max(top, static_cast<KMeshNode*>(o)->m_shadeValue);
    // With no positive value there is nothing to scale: everything shows mid grey.
    const double scale = top > 0.0 ? 0.5 / top : 0.0;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (ZolObject* o : mesh.m_faceList) {
        auto* f = static_cast<KMeshFace*>(o);
        glBegin(GL_POLYGON);
        for (int k = 1; k <= f->m_nEdgeNum; ++k) {
            KMeshNode* n = f->GetNode(k);
            if (!n) continue;
            const double g = n->m_shadeValue * scale + 0.5;
            glColor3d(g, g, g);
            Normal(n->m_normal);
            Vertex(n->m_coord);
        }
        glEnd();
    }
    // The iso-line levels are fractions of top, so they are drawn only when some value is
    // positive.
    if (top <= 0.0) return;
    // Consecutive crossing points pair up into segments, over all faces and levels in order.
    std::vector<double> points;
    // There are ten levels, at 0, top/10, ..., 9 top/10, and none at top itself. With top 4 they
    // are 0, 0.4, ..., 3.6.
    for (int level = 0; level < 10; ++level) {
        const double value = level * top / 10.0;
        for (ZolObject* o : mesh.m_faceList) {
            auto* f = static_cast<KMeshFace*>(o);
            for (int k = 1; k <= f->m_nEdgeNum; ++k) {
                KMeshNode* s = f->GetNode(k);
                KMeshNode* e = f->GetNode(k % f->m_nEdgeNum + 1);
                if (!s || !e) continue;
                const double vs = s->m_shadeValue, ve = e->m_shadeValue;
                if (vs == ve || value < std::min(vs, ve) || value > std::max(vs, ve)) continue;
                // r is the fraction of the way from e toward s at which the edge reaches value: vs
                // 1, ve 0 and value 0.4 give r 0.4. Edges whose two ends are equal were skipped
                // above, which keeps vs - ve from being zero.
                const double r = (value - ve) / (vs - ve);
                for (int i = 0; i < 3; ++i)
                    points.push_back(e->m_coord[i] + r * (s->m_coord[i] - e->m_coord[i]));
            }
        }
    }
    glColor3d(0, 0, 0);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i + 6 <= points.size(); i += 6) {
        Vertex(&points[i]);
        Vertex(&points[i + 3]);
    }
    glEnd();
}

}  // namespace

// The double modulo maps negative regions into 0..39, so region -1 uses entry 39 and region 41
// uses entry 1. std::min clamps any component above 255 to 1.
void RegionColor(int region, double rgb[3]) {
    const int* c = kRegionTable[((region % 40) + 40) % 40];
    for (int i = 0; i < 3; ++i) rgb[i] = std::min(1.0, c[i] / 255.0);
}

void ColorMap(double v, double lowest, double highest, double rgb[3]) {
    const double d = (v - lowest) / (highest - lowest);
    if (d <= 0.25) {
        rgb[0] = 0, rgb[1] = 4 * d, rgb[2] = 1;
    } else if (d <= 0.5) {
        rgb[0] = 0, rgb[1] = 1, rgb[2] = 1 - 4 * (d - 0.25);
    } else if (d <= 0.75) {
        rgb[0] = 4 * (d - 0.5), rgb[1] = 1, rgb[2] = 0;
    } else {
        rgb[0] = 1, rgb[1] = 1 - 4 * (d - 0.75), rgb[2] = 0;
        if (rgb[1] < 0) rgb[1] = 0;
    }
}

void KBody::drawShade() {
    KMeshPatch& mesh = *m_pPatch;
    if (mesh.m_bHidden) return;
    // In seed mode only the seed points are drawn, in black at 1.5 times the point size, and the
    // faces are skipped.
    if (mesh.m_bShowSeeds) {
        glDisable(GL_LIGHTING);
        glPointSize(1.5f * m_pointSize);
        glEnable(GL_POINT_SMOOTH);
        glColor3d(0, 0, 0);
        if (mesh.m_seedCoords && mesh.m_nSeedNum > 0) {
            glBegin(GL_POINTS);
            for (int i = 0; i < mesh.m_nSeedNum; ++i) Vertex(mesh.m_seedCoords + 3 * i);
            glEnd();
        }
        return;
    }
    // The colour is set only when it changes: a list of faces of one colour then stores it once
    // instead of with every vertex, which keeps the cached list small and fast to replay.
    double last[3] = {-1, -1, -1};
    // Per-face colours are used only when m_faceColors holds exactly three floats per face. The
    // map gives each face its position in m_faceList, which selects its triple.
    std::unordered_map<const KMeshFace*, int> faceIndex;
    if (!m_faceColors.empty() && m_faceColors.size() == 3 * static_cast<size_t>(mesh.GetFaceCount())) {
        faceIndex.reserve(static_cast<size_t>(mesh.GetFaceCount()));
        for (ZolObject* o : mesh.m_faceList)
            faceIndex.emplace(static_cast<KMeshFace*>(o), static_cast<int>(faceIndex.size()));
    }
    DrawFaces(
        mesh,
        [&last, &faceIndex, this](KMeshFace* f) {
            // The colour is chosen in this order: the per-face colour table, then red for a
            // highlighted face, then the region colour, else grey 0.75. Alpha is always 0.5.
            double c[3] = {0.75, 0.75, 0.75};
            if (!faceIndex.empty()) {
                const float* fc = &m_faceColors[3 * static_cast<size_t>(faceIndex[f])];
                c[0] = fc[0], c[1] = fc[1], c[2] = fc[2];
            } else if (f->m_bHighlight)
                c[0] = 1, c[1] = 0, c[2] = 0;
            else if (f->m_nRegion >= 0)
                RegionColor(f->m_nRegion, c);
            if (c[0] == last[0] && c[1] == last[1] && c[2] == last[2]) return;
            glColor4d(c[0], c[1], c[2], 0.5);
            last[0] = c[0], last[1] = c[1], last[2] = c[2];
        },
        [](KMeshFace*, KMeshNode* n) {
            Normal(n->m_normal);
            Vertex(n->m_coord);
        });
}

// Boundary edges that are not base-domain edges are drawn in black first, then every base-domain
// edge in blue, both 3 pixels wide. Edges missing an end node are skipped.
void KBody::drawProfile() {
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    glColor3d(0, 0, 0);
    glBegin(GL_LINES);
    for (ZolObject* o : m_pPatch->m_edgeList) {
        auto* e = static_cast<KMeshEdge*>(o);
        if (!e->m_bBoundary || e->m_bBaseDomainEdge || !e->m_pStartNode || !e->m_pEndNode) continue;
        Vertex(e->m_pStartNode->m_coord);
        Vertex(e->m_pEndNode->m_coord);
    }
    glEnd();
    glColor3d(0, 0, 1);
    glBegin(GL_LINES);
    for (ZolObject* o : m_pPatch->m_edgeList) {
        auto* e = static_cast<KMeshEdge*>(o);
        if (!e->m_bBaseDomainEdge || !e->m_pStartNode || !e->m_pEndNode) continue;
        Vertex(e->m_pStartNode->m_coord);
        Vertex(e->m_pEndNode->m_coord);
    }
    glEnd();
}

void KBody::drawMeshFill() {
    KMeshPatch& mesh = *m_pPatch;
    if (mesh.m_bHidden) return;
    // Scalar display takes precedence over seed mode, and seed mode over the plain white fill.
    if (mesh.m_bShowScalar) {
        DrawScalarShading(mesh);
        return;
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (mesh.m_bShowSeeds) {
        const double lo = m_colorRange[0], hi = m_colorRange[1];
        // A range narrower than 1e-12 would make ColorMap divide by nearly zero, so in that case
        // every corner stays plain blue.
        const bool flat = hi - lo < 1e-12;
        // Each face sends its m_plane as one flat normal, and its corners are coloured by
        // m_colorValue.
        DrawFaces(
            mesh, [](KMeshFace* f) { glNormal3d(f->m_plane[0], f->m_plane[1], f->m_plane[2]); },
            [lo, hi, flat](KMeshFace*, KMeshNode* n) {
                double c[3] = {0, 0, 1};
                if (!flat) ColorMap(n->m_colorValue, lo, hi, c);
                glColor3d(c[0], c[1], c[2]);
                Vertex(n->m_coord);
            });
        return;
    }
    glColor3d(1, 1, 1);
    DrawFaces(
        mesh, [](KMeshFace*) {},
        [](KMeshFace*, KMeshNode* n) {
            Normal(n->m_normal);
            Vertex(n->m_coord);
        });
}

void KBody::drawMesh() {
    if (m_pPatch->m_bHidden) return;
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Polygon offset is left enabled with factor and units 1. It pushes later filled polygons back
    // in depth so that these lines stay visible over them.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    glBegin(GL_LINES);
    for (ZolObject* o : m_pPatch->m_edgeList) {
        auto* e = static_cast<KMeshEdge*>(o);
        if (!e->m_pStartNode || !e->m_pEndNode) continue;
        if (e->m_bIncluded)
            glColor3d(1, 0, 0);
        else
            glColor3d(0, 0, 0);
        Vertex(e->m_pStartNode->m_coord);
        Vertex(e->m_pEndNode->m_coord);
    }
    glEnd();
}

void KBody::drawNode() {
    KMeshPatch& mesh = *m_pPatch;
    if (mesh.m_bHidden) return;
    glPointSize(m_pointSize);
    glBegin(GL_POINTS);
    for (ZolObject* o : mesh.m_nodeList) {
        auto* n = static_cast<KMeshNode*>(o);
        double c[3] = {0, 0, 0};
        if (n->m_nIdentifiedPatchIndex >= 0) RegionColor(n->m_nIdentifiedPatchIndex, c);
        if (n->m_bIncluded) c[0] = 1, c[1] = 0, c[2] = 0;
        glColor3d(c[0], c[1], c[2]);
        Normal(n->m_normal);
        Vertex(n->m_coord);
    }
    glEnd();
    // Point size cannot change inside begin/end: one point each.
    for (ZolObject* o : mesh.m_nodeList) {
        auto* n = static_cast<KMeshNode*>(o);
        // Only nodes with m_nPointSize of 0 or more are drawn a second time, over the first pass,
        // at their own size. They use their region colour (black when none) without the red
        // highlight.
        if (n->m_nPointSize < 0) continue;
        double c[3] = {0, 0, 0};
        if (n->m_nIdentifiedPatchIndex >= 0) RegionColor(n->m_nIdentifiedPatchIndex, c);
        glPointSize(static_cast<float>(n->m_nPointSize));
        glColor3d(c[0], c[1], c[2]);
        glBegin(GL_POINTS);
        Vertex(n->m_coord);
        glEnd();
    }
}

// The stored normal is used as it is, so each segment's length is length times the normal's
// magnitude.
void KBody::drawNormal(double& length) {
    if (m_pPatch->m_bHidden) return;
    glColor3d(1, 0, 0);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (ZolObject* o : m_pPatch->m_nodeList) {
        auto* n = static_cast<KMeshNode*>(o);
        Vertex(n->m_coord);
        glVertex3d(n->m_coord[0] + length * n->m_normal[0], n->m_coord[1] + length * n->m_normal[1],
                   n->m_coord[2] + length * n->m_normal[2]);
    }
    glEnd();
}

void KBody::drawBaseDomain() {
    for (PathSlot* slot : m_pathSlots) {
        if (!slot || slot->m_nPathNum <= 0) continue;
        // At most kMaxPaths paths are drawn even when m_nPathNum is larger. Items without a
        // position are left out, so the strip joins their neighbours directly.
        const int count = std::min(slot->m_nPathNum, PathSlot::kMaxPaths);
        for (int j = 0; j < count; ++j) {
            glLineWidth(3.0f);
            glDisable(GL_LIGHTING);
            if (slot->m_flags[j])
                glColor3d(1, 0, 0);
            else
                glColor3d(0, 0, 1);
            glBegin(GL_LINE_STRIP);
            for (ZolObject* item : slot->m_paths[j]) {
                double p[3];
                if (PathPoint(item, p)) Vertex(p);
            }
            glEnd();
        }
    }
}

void KBody::drawEdgeNodes() {
    if (m_pPatch->m_bHidden) return;
    glPointSize(1.3f * m_pointSize);
    glEnable(GL_POINT_SMOOTH);
    glBegin(GL_POINTS);
    for (ZolObject* o : m_pPatch->m_edgeList) {
        for (ZolObject* a : static_cast<KMeshEdge*>(o)->m_edgeNodeList) {
            auto* en = static_cast<BRV_ATTRIB_EDGENODE*>(a);
            double p[3];
            // Edge nodes without an edge are skipped, and PathPoint prints the error for them.
            // Every point gets the same fixed normal (1,1,1).
            if (!PathPoint(en, p)) continue;
            if (en->m_bIncluded)
                glColor3d(1, 0, 0);
            else
                glColor3d(0, 0, 0);
            glNormal3d(1, 1, 1);
            Vertex(p);
        }
    }
    glEnd();
}

// Returns the radius of the smallest origin-centred sphere that holds every node: nodes (3,4,0)
// and (1,0,0) give 5, and an empty mesh gives 0.
float KBody::GetRange() {
    double best = 0.0;
    for (ZolObject* o : m_pPatch->m_nodeList) {
        const double* c = static_cast<KMeshNode*>(o)->m_coord;
        best = std::max(best, c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    return static_cast<float>(std::sqrt(best));
}
