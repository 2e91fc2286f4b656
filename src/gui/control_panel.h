#pragma once
// The strip along the top of the window: delete a feature point of either model by number, set
// the marker size of either view, and the blending slider.

#include <QWidget>

class CKelvarinoApp;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class CControlPanel : public QWidget {
    Q_OBJECT
public:
    explicit CControlPanel(CKelvarinoApp& app, QWidget* parent = nullptr);

    QLineEdit* m_featureNumber = nullptr;  // 1000
    QLineEdit* m_pointSize = nullptr;      // 1007
    QSlider* m_slider = nullptr;           // 1033
    QPushButton* m_deleteButtons[2] = {};  // 1002, 1003
    QPushButton* m_sizeButtons[2] = {};    // 1014, 1015
    QLabel* m_blendValue = nullptr;        // "t = 0.50" beside the slider

private:
    CKelvarinoApp& m_app;
};
