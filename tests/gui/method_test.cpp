// "Original" from the menu on the sample pair: both views end up showing the blue base domain
// over the models, with the feature point markers and their numbers.
#include <QAction>
#include <QMessageBox>

#include "gui_test_util.h"

using namespace guitest;

class MethodTest : public QObject {
    Q_OBJECT
private slots:
    void originalShowsTheBaseDomainInBothViews() {
        auto w = ShowWindow();
        if (!w->App().IsEnabled(ID_CROSSPARAM_ORIGINAL)) QSKIP("the direct method is not part of this build");
        // Before both tables are loaded the command does nothing.
        w->OpenFiles({SamplePath("model1.obj"), SamplePath("model2.obj"), SamplePath("model1.fpt")});
        Settle(100);
        w->RunCommand(ID_CROSSPARAM_ORIGINAL);
        QVERIFY(!w->App().m_view1.m_bShowBaseDomain);
        w->OpenFiles({SamplePath("model2.fpt")});
        Settle();
        const QImage before[2] = {Grab(*w, 0), Grab(*w, 1)};

        QString message;
        WhileModal([&] { w->Action(ID_CROSSPARAM_ORIGINAL)->trigger(); },
                   [&](QWidget* modal) {
                       if (auto* box = qobject_cast<QMessageBox*>(modal)) message = box->text();
                       modal->close();
                   });
        QVERIFY2(message.startsWith("End of Cross-Parameterization"), qPrintable(message));
        Settle();
        QVERIFY(w->Action(ID_VIEW_BASE_DOMAIN)->isChecked());
        for (int m = 0; m < 2; ++m) {
            const QImage img = Grab(*w, m);
            const int blue = Find(img, IsBlue).count - Find(before[m], IsBlue).count;
            QVERIFY2(blue > 3000, qPrintable(QString("view %1: %2 blue pixels").arg(m).arg(blue)));
            QVERIFY(Find(img, IsMarker).count > 100);
            // Numbers beside the markers change the picture only near them.
            w->App().Execute(ID_VIEW_FEATURE_INDEX, m);
            const QImage numbered = Grab(*w, m);
            QVERIFY(numbered != img);
        }
    }
};

KELVARINO_GUI_TEST_MAIN(MethodTest)
#include "method_test.moc"
