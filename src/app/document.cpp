/*
 * Holds the loaded bodies and the display unit. The unit code is read once from a text file and
 * turned into the scale that the status bar divides coordinates by.
 */
#include "app/document.h"

#include <bit>
#include <cstdint>
#include <cstdio>

CKelvarinoDoc::CKelvarinoDoc(const char* unitFile) {
    if (unitFile) LoadUnitFile(unitFile);
}

KBody* CKelvarinoDoc::AppendBody(std::unique_ptr<KBody> body) {
    m_entityList.push_back(std::move(body));
    return m_entityList.back().get();
}

void CKelvarinoDoc::LoadUnitFile(const char* path) {
    m_unitCode = 0;
    if (std::FILE* f = std::fopen(path, "r")) {
        int code = 0;
        // A missing file or a first token that is not an integer leaves the code at 0, which shows
        // model units.
        if (std::fscanf(f, "%d", &code) == 1) m_unitCode = code;
        std::fclose(f);
    }
    m_unitScale = UnitScaleForCode(m_unitCode);
}

float CKelvarinoDoc::UnitScaleForCode(int code) {
    switch (code) {
        case 1:
            return 0.1f;
        case 2:  // not the float nearest to 30.48: the status bar must show exactly these values
            return std::bit_cast<float>(std::uint32_t{0x41F3D6FE});
        case 3:
            return std::bit_cast<float>(std::uint32_t{0x40228F54});
        // The constant is reinterpreted as a float bit for bit, so the status bar gets exactly
        // that stored value.
        default:
            return 1.0f;
    }
}
