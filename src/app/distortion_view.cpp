/*
 * Colours both models by the per-face L2 stretch of the last run's map, and turns that display off
 * again. The stretch comes from MeasureMapDistortion on the run's final mesh against model 2, and
 * a colour scale is built from it. Each face of model 1 is looked up in the loaded copy of model
 * 1. Each face of model 2 is looked up in the mapped mesh. The results go into the bodies' face
 * colours and the views' legends. The m_bMapDistortion flag on the frame is what Refresh and the
 * toggle command read to know whether the display is on.
 */
#include "app/distortion_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/blend.h"
#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "crossparam/common/map_diagnosis.h"
#include "kernel/progress.h"
#include "mesh/mesh_patch.h"
#include "wire/map_quality.h"

namespace {

constexpr float kFolded[3] = {1.0f, 0.0f, 1.0f};      // magenta: outside the blue-to-red scale
constexpr float kNoImage[3] = {0.75f, 0.75f, 0.75f};  // the plain face colour

struct Scale {
    double lowest = 1.0, highest = 2.0;
};

// Folded faces skip the colour map entirely; other values are clamped into the scale first, so
// anything above highest takes the top colour. Each call appends exactly three floats.
void PushColour(std::vector<float>& colours, double value, bool folded, const Scale& scale) {
    if (folded) {
        colours.insert(colours.end(), kFolded, kFolded + 3);
        return;
    }
    double rgb[3];
    ColorMap(std::clamp(value, scale.lowest, scale.highest), scale.lowest, scale.highest, rgb);
    for (double c : rgb) colours.push_back(static_cast<float>(c));
}

// Averages only the non-null corner nodes of the face; a face with no nodes yields the origin. The
// coord member pointer lets one routine read either source or current coordinates.
void Centroid(const KMeshFace* f, double (KMeshNode::*coord)[3], double c[3]) {
    c[0] = c[1] = c[2] = 0.0;
    int n = 0;
    for (int k = 1; k <= f->m_nEdgeNum; ++k)
        if (const KMeshNode* node = f->GetNode(k)) {
            for (int i = 0; i < 3; ++i) c[i] += (node->*coord)[i];
            ++n;
        }
    for (int i = 0; i < 3 && n > 0; ++i) c[i] /= n;
}

double Diagonal(const KMeshPatch& mesh) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (KMeshNode* n : Items<KMeshNode>(mesh.m_nodeList))
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], n->m_coord[c]);
            hi[c] = std::max(hi[c], n->m_coord[c]);
        }
    double d = 0.0;
    // An axis with no extent, or an empty mesh where lo stays above hi, adds nothing, so an empty
    // model 2 gives a diagonal of 0.
    for (int c = 0; c < 3; ++c) d += hi[c] > lo[c] ? (hi[c] - lo[c]) * (hi[c] - lo[c]) : 0.0;
    return std::sqrt(d);
}

// A null scale clears only the title, leaving the old range in place; the display lists are
// invalidated either way so the legend is redrawn.
void SetLegend(CZolcoreView& view, const Scale* scale) {
    view.m_legend.title = scale ? "L2 stretch" : "";
    if (scale) {
        view.m_legend.lowest = scale->lowest;
        view.m_legend.highest = scale->highest;
        for (int i = 0; i < 3; ++i) view.m_legend.folded[i] = kFolded[i];
    }
    view.InvalidateDisplayLists();
}

}  // namespace

bool ShowMapDistortion(CMainFrame& frame) {
    std::unique_ptr<KMeshPatch> result = BuildFinalResultMesh(frame);
    KBody* bodies[2] = {frame.GetDocument().FirstBody(), frame.GetDocument().LastBody()};
    // Both models must be distinct bodies and a copy of model 1 as loaded must exist, because
    // model 1's faces are looked up in that copy.
    if (!result || !bodies[0] || !bodies[1] || bodies[0] == bodies[1] || !frame.m_pModel1Copy) {
        frame.ShowStatus("Map distortion needs a run that mapped model 1 onto model 2");
        return false;
    }
    const KMeshPatch& model2 = *bodies[1]->m_pPatch;
    const MapDistortion d = MeasureMapDistortion(*result, model2);
    std::printf("%s\n", DescribeMapDistortion(d).c_str());
    std::fflush(stdout);
    // From a similarity up to the 99th percentile: the few worst faces saturate rather than wash
    // out the rest of the scale.
    Scale scale;
    // The scale always spans at least 0.25 above 1: a p99 of 1.1 gives highest 1.25, while a p99
    // of 3.0 gives 3.0.
    scale.highest = std::max(scale.lowest + 0.25, d.p99);

    // Model 1 as shown is refined by the run: each face takes the value of the face as loaded
    // that holds its centre.
    SurfaceLocator loaded(*frame.m_pModel1Copy);
    std::vector<float> colours;
    colours.reserve(3 * static_cast<size_t>(bodies[0]->m_pPatch->GetFaceCount()));
    // The faces of both models together make up the progress total, with at least 1 to avoid
    // dividing by zero.
    const double faces = std::max(1, bodies[0]->m_pPatch->GetFaceCount() + model2.GetFaceCount());
    for (KMeshFace* f : Items<KMeshFace>(bodies[0]->m_pPatch->m_faceList)) {
        // Progress is the number of faces coloured so far, that is three floats per face, divided
        // by the total.
        ReportProgress("Colouring the faces", colours.size() / 3 / faces);
        double centre[3], point[3];
        Centroid(f, &KMeshNode::m_sourceCoord, centre);
        int face = 0;
        // The face found is 1-based, so it reads stretch slot face - 1; a miss or an out-of-range
        // face keeps the plain colour.
        if (loaded.NearestFace(centre, point, face) && face >= 1 &&
            face <= static_cast<int>(d.stretch.size()))
            PushColour(colours, d.stretch[face - 1], d.folded[face - 1] != 0, scale);
        else
            colours.insert(colours.end(), kNoImage, kNoImage + 3);
    }
    bodies[0]->m_faceColors = std::move(colours);

    // Model 2: a face receives images where the image of model 1 covers it; it takes the value of
    // the covering face.
    SurfaceLocator images(*result);
    // A model 2 face counts as covered only when the nearest image point lies within 1% of the
    // model's bounding-box diagonal. For example, a diagonal of 200 gives a limit of 2.
    const double near = 0.01 * Diagonal(model2);
    colours.clear();
    colours.reserve(3 * static_cast<size_t>(model2.GetFaceCount()));
    for (KMeshFace* f : Items<KMeshFace>(model2.m_faceList)) {
        // Continues the count after model 1's faces, so progress runs on from where the first loop
        // stopped.
        ReportProgress("Colouring the faces", (bodies[0]->m_pPatch->GetFaceCount() + colours.size() / 3) / faces);
        double centre[3], point[3];
        Centroid(f, &KMeshNode::m_coord, centre);
        int face = 0;
        const bool covered =
            images.NearestFace(centre, point, face) && face >= 1 &&
            face <= static_cast<int>(d.stretch.size()) &&
            std::hypot(point[0] - centre[0], point[1] - centre[1], point[2] - centre[2]) <= near;
        if (covered)
            PushColour(colours, d.stretch[face - 1], d.folded[face - 1] != 0, scale);
        else
            colours.insert(colours.end(), kNoImage, kNoImage + 3);
    }
    bodies[1]->m_faceColors = std::move(colours);

    // The flag is set only after both colour arrays are in place; RefreshMapDistortion and the
    // toggle command read it.
    frame.m_bMapDistortion = true;
    for (int m = 0; m < 2; ++m) SetLegend(frame.View(m), &scale);
    frame.ShowStatus("Map distortion: faces coloured by the L2 stretch of the map, folded faces in magenta");
    frame.GetHost().UpdateAllViews();
    return true;
}

void HideMapDistortion(CMainFrame& frame) {
    frame.m_bMapDistortion = false;
    for (KBody* body : {frame.GetDocument().FirstBody(), frame.GetDocument().LastBody()})
        if (body) body->m_faceColors.clear();
    for (int m = 0; m < 2; ++m) SetLegend(frame.View(m), nullptr);
}

void RefreshMapDistortion(CMainFrame& frame) {
    if (!frame.m_bMapDistortion) return;
    // If the new run has no mapping of model 1, or recolouring fails, the display switches off,
    // and the failure status line from Show is left on screen.
    if (!HasModel1Mapping(frame) || !ShowMapDistortion(frame)) HideMapDistortion(frame);
    frame.GetHost().UpdateAllViews();
}

void RegisterDistortionCommands(CMainFrame& frame, CommandTable& table) {
    // One id toggles the display; Show reports its own status and redraws, while Hide needs the
    // status and redraw done here.
    table.SetHandler(ID_VIEW_MAP_DISTORTION, [&frame](int) {
        if (frame.m_bMapDistortion) {
            HideMapDistortion(frame);
            frame.ShowStatus("Map distortion off");
            frame.GetHost().UpdateAllViews();
        } else {
            ShowMapDistortion(frame);
        }
    });
}
