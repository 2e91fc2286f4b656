/*
 * Implements the picking and sketching tools, which turn mouse events into feature-point placement
 * or into a polygon in window pixels. Node selection creates pickable entities that the tool owns
 * and registers in the view's display list, so the view's pick can return them. Face placement
 * instead casts the view ray against every triangle of the patch. Both paths get a slot from
 * SetFeatureMarker, fill that slot of the view's feature-point table and then call
 * m_onFeaturePointPlaced.
 */
#include "view/selection_tools.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>

#include "io/feature_points.h"
#include "mesh/mesh_patch.h"

namespace {

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool IsLeft(const MouseEvent& e) { return e.flags == 1; }
bool IsRight(const MouseEvent& e) { return e.flags == 2; }

// Arrow keys turn the view by 10 degrees; true when the key was one of them.
bool RotateByKey(CZolcoreView* view, int key) {
    switch (key) {
        case KEY_LEFT:
            view->m_yRotation -= 10;
            break;
        case KEY_RIGHT:
            view->m_yRotation += 10;
            break;
        case KEY_UP:
            view->m_xRotation -= 10;
            break;
        case KEY_DOWN:
            view->m_xRotation += 10;
            break;
        default:
            return false;
    }
    view->Refresh();
    return true;
}

}  // namespace

// Moller-Trumbore test with E2 = V2 - V1 and E1 = V3 - V1: det is a scalar triple product, and a
// det near zero means the ray runs parallel to the triangle's plane.
bool IntersectRayTriangle(const double P[3], const double D[3], const double V1[3], const double V2[3],
                          const double V3[3], double& t, double& u, double& v) {
    const double E1[3] = {V3[0] - V1[0], V3[1] - V1[1], V3[2] - V1[2]};
    const double E2[3] = {V2[0] - V1[0], V2[1] - V1[1], V2[2] - V1[2]};
    double Q[3];
    Cross(D, E1, Q);
    const double det = Dot(E2, Q);
    if (det > -1e-8 && det < 1e-8) return false;
    const double T[3] = {P[0] - V1[0], P[1] - V1[1], P[2] - V1[2]};
    // u and v are Cramer's-rule ratios over det, each checked with a small tolerance before the
    // next is computed.
    u = Dot(T, Q) / det;
    if (u < -1e-8 || u > 1.00000001) return false;
    double R[3];
    Cross(T, E2, R);
    v = Dot(D, R) / det;
    if (v < -1e-8 || u + v > 1.00000002) return false;
    t = Dot(E1, R) / det;
    return true;
}

InterativeNode::InterativeNode(int indexInTool, KMeshNode* node)
    : m_nIndexInTool(indexInTool), m_pNode(node) {
    m_bVisible = 1;
    // PickEntity accepts only pick kind 100, so this is what makes the node pickable.
    m_nPickKind = 100;
}

// A fixed, small dot: the size left by the markers drawn before would hide the surface.
void InterativeNode::drawShade() {
    glPointSize(3.0f);
    glColor3f(1, 1, 1);
    glBegin(GL_POINTS);
    glVertex3dv(m_pNode->m_coord);
    glEnd();
}

SelectNodeTool::SelectNodeTool(CZolcoreView* view, KMeshPatch* patch) : m_pView(view), m_pPatch(patch) {
    // i numbers the entities in node-list order.
    int i = 0;
    for (KMeshNode* n : Items<KMeshNode>(patch->m_nodeList)) {
        m_items.push_back(std::make_unique<InterativeNode>(i++, n));
        // The view keeps only the raw pointer; m_items owns the entity, so the destructor must
        // take it back out of the display list.
        view->AddDisplayObj(m_items.back().get());
    }
    view->InvalidateDisplayLists();
    view->Refresh();
}

// One pass over the display list: a mesh of many nodes would otherwise cost a pass per node.
SelectNodeTool::~SelectNodeTool() {
    std::unordered_set<const GLEntity*> mine;
    mine.reserve(m_items.size());
    for (const auto& item : m_items) mine.insert(item.get());
    std::erase_if(m_pView->m_displayList, [&](const GLEntity* e) { return mine.contains(e); });
    // The entities are destroyed only after the display list has dropped them, so the view never
    // holds a freed pointer.
    m_items.clear();
    m_pView->InvalidateDisplayLists();
}

int SelectNodeTool::OnMouseEvent(int type, const MouseEvent& event) {
    // Only a type 0 left event picks; every event reports 1.
    if (type != 0 || !IsLeft(event)) return 1;
    GLEntity* hit = m_pView->PickEntity(event.x, event.y);
    if (!hit) return 1;
    // The hit may be any pickable entity in the view; only this tool's own entities select a node.
    for (auto& item : m_items)
        if (item.get() == hit) SelectNode(item->m_pNode);
    return 1;
}

// A node counts as included only once it holds a slot: with every slot taken nothing changes.
void SelectNodeTool::SelectNode(KMeshNode* node) {
    int slot = -1;
    m_pView->SetFeatureMarker(node->m_coord[0], node->m_coord[1], node->m_coord[2], slot);
    // SetFeatureMarker reports the slot it used through slot and leaves it at -1 when no slot is
    // free.
    if (slot < 0) return;
    (*m_pView->m_pFeaturePoints)[slot].SetVertex(node);
    node->m_bIncluded = 1;
    node->m_nFeatureIndex = slot;
    if (m_pView->m_onFeaturePointPlaced) m_pView->m_onFeaturePointPlaced(slot);
}

SelectClusterTool::SelectClusterTool(CZolcoreView* view, KMeshPatch* patch) : m_pView(view), m_pPatch(patch) {
    view->InvalidateDisplayLists();
    view->Refresh();
}

SelectClusterTool::~SelectClusterTool() {
    m_pView->InvalidateDisplayLists();
    m_pView->Refresh();
}

int SelectClusterTool::OnMouseEvent(int type, const MouseEvent& event) {
    if (type == 3) return event.key == KEY_ESCAPE ? 2 : 1;
    // m_pPicked is cleared after the confirm, so one pick is confirmed once.
    if (type == 0 && IsRight(event) && m_pPicked) {
        OnConfirm();
        m_pPicked = nullptr;
    }
    return 1;
}

bool BRV_AddSubdivisionCurveTool::PlaceAt(double x, double y) {
    double P[3], D[3];
    // The ray starts at the world point under the cursor and runs along the view direction.
    m_pView->ScreenToWorld(x, y, P[0], P[1], P[2]);
    m_pView->ViewDirection(D[0], D[1], D[2]);
    KMeshFace* best = nullptr;
    double bestT = 0, bestU = 0, bestV = 0;
    for (KMeshFace* f : Items<KMeshFace>(m_pPatch->m_faceList)) {
        // Nodes 1, 2 and 3 become V1, V2 and V3, so u and v are the weights of nodes 2 and 3;
        // faces lacking a node are skipped.
        KMeshNode* a = f->GetNode(1);
        KMeshNode* b = f->GetNode(2);
        KMeshNode* c = f->GetNode(3);
        if (!a || !b || !c) continue;
        double t, u, v;
        if (!IntersectRayTriangle(P, D, a->m_coord, b->m_coord, c->m_coord, t, u, v)) continue;
        // Among all hits the face with the largest t is kept, the first one found on a tie.
        if (!best || t > bestT) best = f, bestT = t, bestU = u, bestV = v;
    }
    if (!best) return false;
    // For example u = 0.2 and v = 0.3 give weights 0.5, 0.2 and 0.3 for nodes 1, 2 and 3.
    const double w1 = 1 - bestU - bestV, w2 = bestU, w3 = bestV;
    printf("%f %f %f\n", w1, w2, w3);
    // A scratch point turns the weights into a position, because the marker and its slot must be
    // requested before any table entry is written.
    FeaturePoint scratch;
    scratch.SetFromBarycentric(w1, w2, w3, best);
    double pos[3] = {0, 0, 0};
    scratch.GetPosition(pos[0], pos[1], pos[2]);
    int slot = -1;
    m_pView->SetFeatureMarker(pos[0], pos[1], pos[2], slot);
    if (slot < 0) return false;
    (*m_pView->m_pFeaturePoints)[slot].SetFromBarycentric(w1, w2, w3, best);
    if (m_pView->m_onFeaturePointPlaced) m_pView->m_onFeaturePointPlaced(slot);
    return true;
}

int BRV_AddSubdivisionCurveTool::OnMouseEvent(int type, const MouseEvent& event) {
    if (type == 3) {
        if (event.key == KEY_ESCAPE) return 2;
        RotateByKey(m_pView, event.key);
        return 1;
    }
    if (type != 0) return 1;
    // Only type 0 events act: left places a point, right confirms.
    if (IsLeft(event))
        PlaceAt(event.x, event.y);
    else if (IsRight(event))
        OnConfirm();
    return 1;
}

void BRV_SpecifyHideTool::DrawPolyline() {
    std::vector<double> xy;
    // Interleaves the x and y arrays into the x, y pairs that DrawRubberBand takes.
    for (size_t i = 0; i < m_points[0].size(); ++i) xy.insert(xy.end(), {m_points[0][i], m_points[1][i]});
    m_pView->m_bandColor[0] = m_pView->m_bandColor[1] = m_pView->m_bandColor[2] = 0.65f;
    m_pView->DrawRubberBand(xy.data(), static_cast<int>(m_points[0].size()));
}

void BRV_SpecifyHideTool::DrawSegment() {
    const double xy[4] = {m_prevX, m_prevY, m_curX, m_curY};
    m_pView->m_bandColor[0] = m_pView->m_bandColor[1] = m_pView->m_bandColor[2] = 0.65f;
    m_pView->DrawRubberBand(xy, 2);
}

int BRV_SpecifyHideTool::OnMouseEvent(int type, const MouseEvent& event) {
    // count is the vertex count before this event; the right-click, motion and Delete branches
    // depend on it.
    const size_t count = m_points[0].size();
    if (type == 0 && IsLeft(event)) {
        m_pView->Refresh();
        m_points[0].push_back(event.x);
        m_points[1].push_back(event.y);
        m_points[2].push_back(0);
        // A single vertex has no polyline to draw yet.
        if (m_points[0].size() > 1) DrawPolyline();
        // The free segment now starts and ends at the new vertex, so the next motion stretches it
        // from there.
        m_prevX = m_curX = event.x;
        m_prevY = m_curY = event.y;
    } else if (type == 0 && IsRight(event) && count > 0) {
        OnConfirm();
        // All three arrays are cleared together because they must stay the same length.
        for (auto& p : m_points) p.clear();
        m_pView->InvalidateDisplayLists();
        m_pView->Refresh();
    } else if (type == 2 && count > 0) {
        // The segment is drawn at its old end, then at its new one, the same pairing CameraTool
        // uses for its band.
        DrawSegment();
        m_curX = event.x;
        m_curY = event.y;
        DrawSegment();
    } else if (type == 3) {
        if (event.key == KEY_ESCAPE) return 2;
        // Delete needs at least two vertices, so the first vertex always stays. The segment then
        // restarts from the new last vertex, while its free end stays at the cursor.
        if (event.key == KEY_DELETE && count > 1) {
            for (auto& p : m_points) p.pop_back();
            m_pView->Refresh();
            if (m_points[0].size() > 1) DrawPolyline();
            m_prevX = m_points[0].back();
            m_prevY = m_points[1].back();
            DrawSegment();
        } else {
            RotateByKey(m_pView, event.key);
        }
    }
    return 1;
}
