#pragma once
// Small fixed-size vector arithmetic for geometry code that keeps points as std::array.
// Callers bring the names in with `using namespace vec3;` inside their own unnamed namespace.

#include <array>
#include <cmath>

namespace vec3 {

using V3 = std::array<double, 3>;

inline V3 ToV3(const double* p) { return {p[0], p[1], p[2]}; }
inline V3 Add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 Sub(const double* a, const double* b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 Mul(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline V3 Cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double Norm(const V3& a) { return std::sqrt(Dot(a, a)); }

}  // namespace vec3
