/*
 * Builds the control strip's widgets, stacks them into three groups in one row, and connects each
 * control to the app's ControlPanel functions. Each handler passes the app's frame, the model
 * index (0 for model 1, 1 for model 2) and, for the two text fields, their text at click time
 * converted to std::string; moving the slider also rewrites the t label beside it.
 */
#include "gui/control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>

#include "app/application.h"
#include "app/control_panel.h"

namespace {

// A label over its controls, as the form stacks them.
QWidget* Group(const QString& title, std::initializer_list<QWidget*> controls) {
    // The title sits centred in a column above a row of the controls; zero margins and spacing
    // keep each group as tight as the form's.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* label = new QLabel(title);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    for (QWidget* c : controls) row->addWidget(c);
    column->addLayout(row);
    return box;
}

}  // namespace

CControlPanel::CControlPanel(CKelvarinoApp& app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName("controlPanel");
    // Index 0 is model 1 and index 1 is model 2 in every array here, and the handlers below pass
    // the same index on.
    for (int m = 0; m < 2; ++m) {
        m_deleteButtons[m] = new QPushButton(m == 0 ? "model 1" : "model 2");
        m_deleteButtons[m]->setObjectName(m == 0 ? "deleteModel1" : "deleteModel2");
        m_sizeButtons[m] = new QPushButton(m == 0 ? "model 1" : "model 2");
        m_sizeButtons[m]->setObjectName(m == 0 ? "pointSizeModel1" : "pointSizeModel2");
    }
    // This field has no validator, so whatever text it holds goes to the delete call unchecked.
    m_featureNumber = new QLineEdit;
    m_featureNumber->setObjectName("featureNumber");
    m_featureNumber->setFixedWidth(36);
    m_pointSize = new QLineEdit("1");
    m_pointSize->setObjectName("pointSize");
    m_pointSize->setFixedWidth(44);
    // Digits with an optional fraction: sizes such as 1.5 are useful on dense models.
    m_pointSize->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*\\.?[0-9]*"), this));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName("blendSlider");
    // Each position is 0.05 of t, so 21 positions cover t from 0 to 1: position 20 gives 20 * 0.05
    // = 1.00.
    m_slider->setRange(0, 20);
    m_slider->setTickInterval(1);
    m_slider->setTickPosition(QSlider::TicksBothSides);
    m_slider->setFixedWidth(420);
    m_blendValue = new QLabel("t = 0.00");
    m_blendValue->setObjectName("blendValue");
    // The minimum width is measured on the longest text plus a space, so the label keeps its width
    // as the value changes.
    m_blendValue->setMinimumWidth(m_blendValue->fontMetrics().horizontalAdvance("t = 0.00 "));

    const char* model[2] = {"model 1", "model 2"};
    for (int m = 0; m < 2; ++m) {
        m_deleteButtons[m]->setToolTip(QString("Delete the feature point of %1 whose number is in the field")
                                           .arg(model[m]));
        m_sizeButtons[m]->setToolTip(QString("Draw the feature point markers of %1 at the size in the field")
                                         .arg(model[m]));
    }
    m_featureNumber->setToolTip("Number of the feature point to delete (1 to 70)");
    m_pointSize->setToolTip("Marker size factor: markers are drawn 10 x this many pixels wide");
    m_slider->setToolTip("Morph model 1 into model 2: t from 0 (model 1) to 1 (its image on model 2)");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(30, 0, 0, 0);
    layout->addWidget(
        Group("Delete feature point:", {m_deleteButtons[0], m_featureNumber, m_deleteButtons[1]}));
    layout->addSpacing(250);
    layout->addWidget(Group("Point Size:", {m_sizeButtons[0], m_pointSize, m_sizeButtons[1]}));
    layout->addSpacing(100);
    auto* blendTitle = new QLabel("Morph 1 \u2192 2:");
    // The title shares the slider's tooltip, so hovering over either shows the same help.
    blendTitle->setToolTip(m_slider->toolTip());
    layout->addWidget(blendTitle);
    layout->addWidget(m_slider);
    layout->addWidget(m_blendValue);
    layout->addStretch(1);

    for (int m = 0; m < 2; ++m) {
        // Capturing m by value gives each button its own model index.
        connect(m_deleteButtons[m], &QPushButton::clicked, this, [this, m] {
            ControlPanelDeleteFeaturePoint(m_app.m_frame, m_featureNumber->text().toStdString(), m);
        });
        connect(m_sizeButtons[m], &QPushButton::clicked, this,
                [this, m] { ControlPanelSetPointSize(m_app.m_frame, m_pointSize->text().toStdString(), m); });
    }
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Position 7 shows "t = 0.35"; the label changes before the frame is told of the new
        // position.
        m_blendValue->setText(QString("t = %1").arg(position * 0.05, 0, 'f', 2));
        ControlPanelSlider(m_app.m_frame, position);
    });
}
