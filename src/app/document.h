#pragma once
// The document: the loaded models, in load order, and the display unit.

#include <memory>
#include <vector>

#include "mesh/body.h"

class LDISolidBody;

class CKelvarinoDoc {
public:
    // Reads the unit code from unitFile (normally "unit.ini" in the working directory).
    explicit CKelvarinoDoc(const char* unitFile = "unit.ini");

    int m_unitCode = 0;        // 0 when the unit file cannot be read
    float m_unitScale = 1.0f;  // status-bar coordinates are model coordinates divided by this
    unsigned char m_bShowSeed = 0;
    // The bodies, owned: the first is model 1, the last model 2. The views only refer to them.
    std::vector<std::unique_ptr<KBody>> m_entityList;
    LDISolidBody* m_pSolidBody = nullptr;  // the layered-depth solid; owned by the frame

    int GetBodyCount() const { return static_cast<int>(m_entityList.size()); }
    KBody* FirstBody() const { return m_entityList.empty() ? nullptr : m_entityList.front().get(); }
    KBody* LastBody() const { return m_entityList.empty() ? nullptr : m_entityList.back().get(); }
    KBody* AppendBody(std::unique_ptr<KBody> body);

    void LoadUnitFile(const char* path);
    // Display scale of a unit code: 0 model units, 1 tenths, 2 and 3 the two imperial factors;
    // unknown codes show model units.
    static float UnitScaleForCode(int code);
};
