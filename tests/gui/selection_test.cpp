// Feature points placed with the mouse, the control panel strip and the blending slider, on the
// real window: clicks at projected positions, pixels of the grabbed views.
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <fstream>

#include "app/blend.h"
#include "gui/control_panel.h"
#include "gui_test_util.h"
#include "mesh/mesh_patch.h"

using namespace guitest;

namespace {

// Turns a world point into the widget position a QTest click needs. Model 0 is read through
// m_view1 and any other number through m_view2. The view's screen coordinates are divided by the
// widget's device pixel ratio and rounded, because QTest works in logical pixels. For example, at
// a ratio of 2 a screen x of 401 gives 200.5, which lround makes 201.
QPoint Projected(CMainFrameWindow& w, int model, const double p[3]) {
    double x, y;
    const CZolcoreView& v = model == 0 ? w.App().m_view1 : w.App().m_view2;
    v.WorldToScreen(p[0], p[1], p[2], x, y);
    const double dpr = w.View(model)->devicePixelRatioF();
    return QPoint(int(std::lround(x / dpr)), int(std::lround(y / dpr)));
}

// Null when the strip is not a CControlPanel; the first test checks for this before using the
// panel.
CControlPanel* Panel(CMainFrameWindow& w) { return qobject_cast<CControlPanel*>(w.ControlStrip()); }

}  // namespace

class SelectionTest : public QObject {
    Q_OBJECT
private slots:
    void nodeClickFillsLowestSlotAndPanelDeletesIt() {
        auto w = ShowWindow();
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj")});
        Settle(100);
        w->RunCommand(ID_SELECT_NODE);
        Settle(100);
        // The front-most vertex of model 2 (the default view looks along -z).
        KMeshPatch* mesh2 = w->App().m_frame.ModelMesh(1);
        // Takes the node with the largest z. On equal z the earlier node is kept, so exactly one
        // node is chosen.
        KMeshNode* front = nullptr;
        for (KMeshNode* n : Items<KMeshNode>(mesh2->m_nodeList))
            if (!front || n->m_coord[2] > front->m_coord[2]) front = n;
        // Both views are grabbed before the click, so the right view can be checked for new
        // markers and the left one for no change.
        const QImage before = Grab(*w, 1);
        const QImage before1 = Grab(*w, 0);
        QTest::mouseClick(w->View(1), Qt::LeftButton, Qt::NoModifier, Projected(*w, 1, front->m_coord));
        Settle(100);
        auto& table2 = w->App().m_frame.m_featurePoints[1];
        QVERIFY(!table2[0].IsEmpty());
        QCOMPARE(table2[0].type, 0);
        QVERIFY(w->App().m_frame.m_featurePoints[0][0].IsEmpty());
        const QImage after = Grab(*w, 1);
        // A margin of 20 marker pixels is required instead of an exact count, so a few stray
        // pixels cannot pass as a drawn marker.
        QVERIFY(Find(after, IsMarker).count > Find(before, IsMarker).count + 20);
        QCOMPARE(Find(Grab(*w, 0), IsMarker).count, Find(before1, IsMarker).count);

        // Numbers outside 1..70 are ignored; 1 deletes the slot and its marker.
        CControlPanel* panel = Panel(*w);
        QVERIFY(panel);
        panel->m_featureNumber->setText("71");
        // Button index 1 belongs to the second model, matching table2, which is
        // m_featurePoints[1].
        QTest::mouseClick(panel->m_deleteButtons[1], Qt::LeftButton);
        QVERIFY(!table2[0].IsEmpty());
        panel->m_featureNumber->setText("1");
        QTest::mouseClick(panel->m_deleteButtons[1], Qt::LeftButton);
        Settle(100);
        QVERIFY(table2[0].IsEmpty());
        QCOMPARE(Find(Grab(*w, 1), IsMarker).count, Find(before, IsMarker).count);
    }

    void pointSizeTwoDoublesOneViewsMarkers() {
        auto w = ShowWindow();
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt"),
                      SamplePath("model2.fpt")});
        Settle(100);
        const int m1 = Find(Grab(*w, 0), IsMarker).count, m2 = Find(Grab(*w, 1), IsMarker).count;
        // Both views need a good number of marker pixels to start with, so that the ratio checked
        // below means something.
        QVERIFY(m1 > 50 && m2 > 50);
        CControlPanel* panel = Panel(*w);
        panel->m_pointSize->setText("2");
        // The size typed into the field is applied through the first model's button, so only
        // m_view1 takes it.
        QTest::mouseClick(panel->m_sizeButtons[0], Qt::LeftButton);
        Settle(100);
        QCOMPARE(w->App().m_view1.m_pointSize, 2.0);
        const int big = Find(Grab(*w, 0), IsMarker).count;
        // Twice the width: about four times the area, less where markers overlap or hide.
        QVERIFY2(big > 2.5 * m1, qPrintable(QString("%1 -> %2").arg(m1).arg(big)));
        QCOMPARE(Find(Grab(*w, 1), IsMarker).count, m2);
        // The view whose size was set becomes the one view commands go to.
        QTest::mouseClick(panel->m_sizeButtons[1], Qt::LeftButton);
        Settle(100);
        QCOMPARE(w->App().m_view2.m_pointSize, 2.0);
        QCOMPARE(w->App().m_frame.m_nActiveView, 1);
    }

    void faceNodeSnapsToEdgeAndCorner() {
        QTemporaryDir dir;
        const QString path = dir.filePath("strip.obj");
        // A 2-by-2 square at z = 0 with corners (±1, ±1), split along the diagonal from vertex 1
        // to vertex 3 into two triangles.
        std::ofstream(path.toStdString()) << "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n";
        auto w = ShowWindow();
        w->OpenFiles({path});
        Settle(100);
        w->RunCommand(ID_SELECT_FACE_NODE);
        Settle(100);
        // mid lies 0.001 from the bottom edge, corner lies 0.002 from vertex (1, -1) on each axis,
        // and inside lies well inside a face. The clicks fill slots 0, 1 and 2 in that order.
        const double mid[3] = {0, -0.999, 0}, corner[3] = {0.998, -0.998, 0}, inside[3] = {0.3, -0.4, 0};
        for (const double* p : {mid, corner, inside}) {
            QTest::mouseClick(w->View(0), Qt::LeftButton, Qt::NoModifier, Projected(*w, 0, p));
            Settle();
        }
        auto& table = w->App().m_frame.m_featurePoints[0];
        QCOMPARE(table[0].type, 1);
        QCOMPARE(table[1].type, 0);
        // The exact 1.0 shows the point snapped onto the vertex itself, not onto the clicked
        // position of 0.998.
        QCOMPARE(table[1].node->m_coord[0], 1.0);
        QCOMPARE(table[2].type, 2);
        QVERIFY(w->App().m_view1.m_markerUsed[2]);
    }

    void sliderMorphsModelOneAndZeroRestoresIt() {
        auto w = ShowWindow();
        // The test is skipped when the command table has no handler for the direct method.
        if (!w->App().IsEnabled(ID_CROSSPARAM_ORIGINAL)) QSKIP("the direct method is not part of this build");
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt"),
                      SamplePath("model2.fpt")});
        Settle(100);
        // Triggers the run and closes every modal dialog it opens, so the test does not block.
        WhileModal([&] { w->Action(ID_CROSSPARAM_ORIGINAL)->trigger(); },
                   [](QWidget* modal) { modal->close(); });
        Settle(100);
        // The checks below need model 1's mapped coordinates, so without a mapping the test is
        // skipped.
        if (!HasModel1Mapping(w->App().m_frame)) QSKIP("no mapping from the direct method");
        // The blend in the models' own frames, as the slider gives it with the alignment off.
        w->App().m_frame.m_bAlignMorph = false;
        // The state the slider's left end gives (blending recomputes normals and planes, which the
        // run itself leaves as its refinement made them).
        BlendModel(w->App().m_frame, 0.0);
        Settle(100);
        // The baseline is grabbed after the explicit blend at 0, so the return to 0 below can be
        // compared pixel for pixel.
        const QImage start = Grab(*w, 0), right = Grab(*w, 1);
        QSlider* slider = Panel(*w)->m_slider;
        // At 20, every node of model 1 must sit exactly on its mapped coordinate, which is the
        // full blend.
        slider->setValue(20);
        Settle(100);
        KMeshPatch* mesh1 = w->App().m_frame.ModelMesh(0);
        for (KMeshNode* n : Items<KMeshNode>(mesh1->m_nodeList))
            for (int r = 0; r < 3; ++r) QCOMPARE(n->m_coord[r], n->m_mappedCoord[r]);
        QVERIFY(Grab(*w, 0) != start);
        // The blend moves only model 1; the right view must stay identical.
        QCOMPARE(Grab(*w, 1), right);
        // Going back to 0 must put every node on its source coordinate and give the same picture
        // as the start.
        slider->setValue(0);
        Settle(100);
        for (KMeshNode* n : Items<KMeshNode>(mesh1->m_nodeList))
            for (int r = 0; r < 3; ++r) QCOMPARE(n->m_coord[r], n->m_sourceCoord[r]);
        QCOMPARE(Grab(*w, 0), start);
    }
};

KELVARINO_GUI_TEST_MAIN(SelectionTest)
#include "selection_test.moc"
