#ifndef SPIROPLOT_CURVES_H
#define SPIROPLOT_CURVES_H

#include <cstdint>

// An offset from the drawing centre in pixels; y grows upward.
struct CurvePoint {
    double x;
    double y;
};

typedef CurvePoint (*CurveFn)(double t);

// One digit key: the curve it draws and how it is sampled.
struct CurveKey {
    uint16_t scan_code;
    CurveFn curve;
    double t_start;
    double t_end;   // reached at sample index steps
    uint32_t steps; // parameter intervals between t_start and t_end
};

const double PI = 3.141592653589793;

CurvePoint circle_curve(double t);
CurvePoint log_spiral_curve(double t);
CurvePoint epitrochoid_curve(double t);
CurvePoint hypotrochoid_curve(double t);
CurvePoint deltoid_curve(double t);
CurvePoint cubic_polar_curve(double t);
CurvePoint lissajous_curve(double t);
CurvePoint epicycloid_curve(double t);
CurvePoint rose_curve(double t);
CurvePoint butterfly_curve(double t);

const int CURVE_KEY_COUNT = 10;

// The main-row digit keys 1 to 9 and 0 (scan codes 0x02 to 0x0B).
extern const CurveKey curve_keys[CURVE_KEY_COUNT];

// The row for a scan code, or null when the key draws nothing.
const CurveKey *find_curve_key(uint16_t scan_code);

#endif
