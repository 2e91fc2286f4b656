// What the two OpenGL views draw, checked on their grabbed framebuffers: the fresh view, the
// sample pair, orientations, zooms, the zoom window, the display toggles, wheel and status.
#include <QLabel>
#include <QWheelEvent>

#include "gui_test_util.h"

using namespace guitest;

namespace {

// The lower-left corner where the axis arrows sit.
QRect AxisCorner(const QImage& img) {
    return QRect(0, img.height() * 2 / 3, img.width() / 3, img.height() / 3);
}

// The sample pair in both views, with the axis arrows off so that only the models are measured.
std::unique_ptr<CMainFrameWindow> WithPair() {
    auto w = ShowWindow();
    w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt"),
                  SamplePath("model2.fpt")});
    Settle(100);
    w->App().Execute(ID_VIEW_GLOBAL_AXIS, 0);
    w->App().Execute(ID_VIEW_GLOBAL_AXIS, 1);
    return w;
}

}  // namespace

class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void freshViewShowsAxisOnWhite() {
        auto w = ShowWindow();
        for (int m = 0; m < 2; ++m) {
            const QImage img = Grab(*w, m);
            QVERIFY(Find(img, IsWhite).count > img.width() * img.height() * 9 / 10);
            const QRect corner = AxisCorner(img);
            QVERIFY(Find(img, IsRed, corner).count > 20);
            QVERIFY(Find(img, IsGreen, corner).count > 20);
            QVERIFY(Find(img, IsBlue, corner).count > 5);
            // Nothing but the arrows.
            QCOMPARE(Find(img, IsRed).count, Find(img, IsRed, corner).count);
        }
        QVERIFY(w->App().m_view1.m_bShading && w->App().m_view1.m_bFeaturePoints);
        w->RunCommand(ID_VIEW_GLOBAL_AXIS);
        QCOMPARE(Find(Grab(*w, 0), IsRed).count, 0);
    }

    void pairLoadsLeftAndRightWithMarkers() {
        auto w = WithPair();
        CKelvarinoApp& app = w->App();
        QCOMPARE(app.m_view1.m_displayList.size(), size_t(1));
        QCOMPARE(app.m_view2.m_displayList.size(), size_t(1));
        QCOMPARE(app.m_view1.m_displayList[0], static_cast<GLEntity*>(app.m_doc.FirstBody()));
        QCOMPARE(app.m_view2.m_displayList[0], static_cast<GLEntity*>(app.m_doc.LastBody()));
        for (int m = 0; m < 2; ++m) {
            const QImage img = Grab(*w, m);
            const Area model = Find(img, IsGrey);
            QVERIFY2(model.count > 20000, qPrintable(QString::number(model.count)));
            // Zoom All then Front: the model fills the view's height with some margin.
            QVERIFY(model.Height() > img.height() / 3);
            QVERIFY(Find(img, IsMarker).count > 100);
        }
        // The cow is longer than high from the front; from the top its width stays but its
        // height shrinks to the body's breadth.
        const Area front = Find(Grab(*w, 0), IsGrey);
        QVERIFY(front.Width() > front.Height());
    }

    void orientationsChangeThePicture() {
        auto w = WithPair();
        QTest::mouseClick(w->View(0), Qt::LeftButton);
        const QImage front = Grab(*w, 0);
        const Area f = Find(front, IsGrey);
        w->RunCommand(ID_VIEW_TOP);
        const Area top = Find(Grab(*w, 0), IsGrey);
        QVERIFY(std::abs(top.Width() - f.Width()) < f.Width() / 10);  // length stays
        QVERIFY2(
            top.Height() < f.Height() * 2 / 3,
            qPrintable(
                QString("%1 %2 %3 %4").arg(top.Width()).arg(top.Height()).arg(f.Width()).arg(f.Height())));
        w->RunCommand(ID_VIEW_LEFT);
        const Area left = Find(Grab(*w, 0), IsGrey);
        QVERIFY(left.Width() < f.Width() / 2);  // seen end on
        w->RunCommand(ID_VIEW_ISOMETRIC);
        const Area iso = Find(Grab(*w, 0), IsGrey);
        QVERIFY(iso.Width() > left.Width() && iso.Width() < f.Width());
        w->RunCommand(ID_VIEW_FRONT);
        QCOMPARE(Grab(*w, 0), front);
        // The right view kept its camera.
        QCOMPARE(w->App().m_view2.m_xRotation, 0.0f);
    }

    void zoomCommandsAndWheel() {
        auto w = WithPair();
        QTest::mouseClick(w->View(1), Qt::LeftButton);
        const Area base = Find(Grab(*w, 1), IsGrey);
        w->RunCommand(ID_VIEW_ZOOM_OUT);
        const Area out = Find(Grab(*w, 1), IsGrey);
        QVERIFY2(std::abs(out.Width() - base.Width() * 0.75) < 6,
                 qPrintable(QString("%1 %2").arg(out.Width()).arg(base.Width())));
        w->RunCommand(ID_VIEW_ZOOM_IN);
        QVERIFY(std::abs(Find(Grab(*w, 1), IsGrey).Width() - base.Width() * 1.125) < 6);
        w->RunCommand(ID_VIEW_ZOOM_ALL);
        QCOMPARE(Find(Grab(*w, 1), IsGrey).Width(), base.Width());
        // Wheel towards the user zooms out by 0.75.
        const QPointF at = w->View(1)->rect().center();
        QWheelEvent wheel(at, w->View(1)->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->View(1), &wheel);
        QVERIFY(std::abs(Find(Grab(*w, 1), IsGrey).Width() - base.Width() * 0.75) < 6);
        // The left view was not touched.
        QCOMPARE(w->App().m_view1.m_zoom, 1.0f);
    }

    void zoomWindowWithTheMouse() {
        auto w = WithPair();
        CKelvarinoView* v = w->View(0);
        QTest::mouseClick(v, Qt::LeftButton);
        const QImage plain = Grab(*w, 0);
        const Area before = Find(plain, IsGrey);
        w->RunCommand(ID_VIEW_ZOOM_WINDOW);
        // A window around the model's middle half, in widget coordinates.
        const qreal dpr = v->devicePixelRatioF();
        const QPoint c((before.left + before.right) / 2 / dpr, (before.top + before.bottom) / 2 / dpr);
        const QPoint half(before.Width() / 4 / dpr, before.Height() / 4 / dpr);
        // While the button is down, the band (grey 0.65) frames the window once the view has painted:
        // band-grey pixels that were not there before.
        QImage held;
        Drag(v, Qt::LeftButton, c - half, c + half, 4, [&] {
            Settle();
            held = Grab(*w, 0);
        });
        auto isBand = [](QRgb c) {
            return std::abs(qRed(c) - 166) <= 1 && std::abs(qGreen(c) - 166) <= 1 &&
                   std::abs(qBlue(c) - 166) <= 1;
        };
        Area drawn;
        for (int y = 0; y < held.height(); ++y)
            for (int x = 0; x < held.width(); ++x)
                if (isBand(held.pixel(x, y)) && held.pixel(x, y) != plain.pixel(x, y)) {
                    ++drawn.count;
                    drawn.left = std::min(drawn.left, x), drawn.right = std::max(drawn.right, x);
                    drawn.top = std::min(drawn.top, y), drawn.bottom = std::max(drawn.bottom, y);
                }
        QVERIFY(drawn.count > 0);
        QVERIFY2(std::abs(drawn.Width() - 2 * half.x() * dpr) <= 3 * dpr,
                 qPrintable(QString::number(drawn.Width())));
        QVERIFY2(std::abs(drawn.Height() - 2 * half.y() * dpr) <= 3 * dpr,
                 qPrintable(QString::number(drawn.Height())));
        Settle();
        const float zoom = w->App().m_view1.m_zoom;
        QVERIFY2(zoom > 1.8f, qPrintable(QString::number(zoom)));
        const Area after = Find(Grab(*w, 0), IsGrey);
        QVERIFY(after.count > before.count);
        // Back to orbiting: a horizontal left drag turns the model about y.
        Drag(v, Qt::LeftButton, QPoint(100, 100), QPoint(160, 100));
        QVERIFY(w->App().m_view1.m_yRotation != 0.0f);
    }

    void displayToggles() {
        auto w = WithPair();
        QTest::mouseClick(w->View(0), Qt::LeftButton);
        const QImage shaded = Grab(*w, 0);
        const int grey = Find(shaded, IsGrey).count;
        const int black = Find(shaded, IsBlack).count;

        w->RunCommand(ID_VIEW_MESH);  // edges over the shading
        QVERIFY(Find(Grab(*w, 0), IsBlack).count > black + grey / 10);
        w->RunCommand(ID_VIEW_SHADING);  // white fill with edges: hardly any grey left
        const QImage hidden = Grab(*w, 0);
        QVERIFY(Find(hidden, IsGrey).count < grey / 3);
        w->RunCommand(ID_VIEW_MESH);  // nothing of the surface at all
        const QImage none = Grab(*w, 0);
        QVERIFY(Find(none, IsGrey).count < 200);
        QVERIFY(Find(none, IsMarker).count > 100);
        w->RunCommand(ID_VIEW_FEATURE_POINTS);
        QCOMPARE(Find(Grab(*w, 0), IsMarker).count, 0);
        w->RunCommand(ID_VIEW_SHADING);
        w->RunCommand(ID_VIEW_FEATURE_POINTS);
        QCOMPARE(Grab(*w, 0), shaded);

        // Light off: every face takes the flat 0.75 grey.
        QTest::keyClick(w->View(0), Qt::Key_L);
        const QImage flat = Grab(*w, 0);
        int flatGrey = 0;
        for (int y = 0; y < flat.height(); ++y)
            for (int x = 0; x < flat.width(); ++x)
                if (std::abs(qGray(flat.pixel(x, y)) - 191) <= 1) ++flatGrey;
        QVERIFY(flatGrey > grey * 9 / 10);

        // Profile of a closed mesh shows nothing new; Node draws black points.
        QTest::keyClick(w->View(0), Qt::Key_L);
        w->RunCommand(ID_VIEW_NODE);
        QVERIFY(Find(Grab(*w, 0), IsBlack).count > black + 1000);
        // Feature point numbers beside the markers, in blue.
        w->RunCommand(ID_VIEW_NODE);
        w->RunCommand(ID_VIEW_FEATURE_INDEX);
        QVERIFY(Find(Grab(*w, 0), IsBlue).count > Find(shaded, IsBlue).count + 50);
    }

    void statusShowsModelCoordinates() {
        auto w = WithPair();
        CKelvarinoView* v = w->View(0);
        QMouseEvent move(QEvent::MouseMove, QPointF(v->width() / 2.0, v->height() / 2.0),
                         v->mapToGlobal(QPointF(v->width() / 2.0, v->height() / 2.0)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        // The centre of a front view is the origin shifted by nothing: x and y are near 0.
        QVERIFY(w->StatusPane(1)->text().startsWith("X: "));
        QCOMPARE(w->StatusPane(1)->text().mid(3).trimmed().toDouble(), 0.0);
        QVERIFY(w->StatusPane(2)->text().startsWith("Y: "));
        QCOMPARE(w->StatusPane(3)->text().left(3), QString("Z: "));
    }
};

KELVARINO_GUI_TEST_MAIN(ViewTest)
#include "view_test.moc"
