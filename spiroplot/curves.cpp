// The ten curves. Each formula keeps its operations in the order written
// and its constants as these decimal values: the points must come out the
// same on every build, so nothing is regrouped or fused.
#include "curves.h"

#include <cmath>

CurvePoint circle_curve(double t)
{
    return {std::cos(t) * 150.0, std::sin(t) * 150.0};
}

CurvePoint log_spiral_curve(double t)
{
    double g = std::exp(t * 0.15915494309189535); // one turn grows the radius by e
    return {(std::cos(t) * g) * 7.5, (std::sin(t) * g) * 7.5};
}

CurvePoint epitrochoid_curve(double t)
{
    double u = (t * 8.0) * 0.5;
    return {((std::cos(t) * 8.0) - std::cos(u)) * 15.0,
            ((std::sin(t) * 8.0) - std::sin(u)) * 15.0};
}

CurvePoint hypotrochoid_curve(double t)
{
    const double scale = 21.42857142857143; // not 150.0 / 7.0: one bit apart
    double u = (t + t) / 3.0;
    double c = std::cos(t);
    double s = std::sin(t);
    return {((c + c) + std::cos(u) * 5.0) * scale, ((s + s) - std::sin(u) * 5.0) * scale};
}

CurvePoint deltoid_curve(double t)
{
    double u = t + t;
    double c = std::cos(t);
    double s = std::sin(t);
    return {(std::cos(u) + (c + c)) * 50.0, ((s + s) - std::sin(u)) * 50.0};
}

CurvePoint cubic_polar_curve(double t)
{
    double c = std::cos(t);
    double s = std::sin(t);
    double m = c * c * c + s * s * s;
    return {(m * c) * 150.0, (m * s) * 150.0};
}

CurvePoint lissajous_curve(double t)
{
    return {std::sin(t + t) * 150.0, std::sin(t * 3.0) * 150.0};
}

CurvePoint epicycloid_curve(double t)
{
    const double scale = 3.571428571428571; // not 25.0 / 7.0: one bit apart
    double u = (t * 31.0) / 10.0;
    return {((std::cos(t) * 31.0) - std::cos(u) * 10.0) * scale,
            ((std::sin(t) * 31.0) - std::sin(u) * 10.0) * scale};
}

CurvePoint rose_curve(double t)
{
    double k = std::cos(t * 0.2857142857142857);
    return {(std::cos(t) * k) * 150.0, (std::sin(t) * k) * 150.0};
}

CurvePoint butterfly_curve(double t)
{
    double c = std::cos(t);
    double q = std::sin(t / 12.0);
    double f = q * q * q * q * q;
    double r = (std::exp(c) - (std::cos(t * 4.0) + std::cos(t * 4.0))) + f;
    return {(std::sin(t) * r) * 37.5, (c * r) * 37.5};
}

const CurveKey curve_keys[CURVE_KEY_COUNT] = {
    {0x02, log_spiral_curve, -6.0 * PI, 6.0 * PI, 200},
    {0x03, epitrochoid_curve, 0.0, 2.0 * PI, 200},
    {0x04, hypotrochoid_curve, 0.0, 6.0 * PI, 200},
    {0x05, deltoid_curve, 0.0, 2.0 * PI, 200},
    {0x06, cubic_polar_curve, 0.0, PI, 200},
    {0x07, lissajous_curve, 0.0, 2.0 * PI, 200},
    {0x08, epicycloid_curve, 0.0, 20.0 * PI, 1000},
    {0x09, rose_curve, 0.0, 14.0 * PI, 500},
    {0x0A, butterfly_curve, 0.0, 21.0 * PI, 2000},
    {0x0B, circle_curve, 0.0, 2.0 * PI, 200},
};

const CurveKey *find_curve_key(uint16_t scan_code)
{
    for (const CurveKey &row : curve_keys) {
        if (row.scan_code == scan_code)
            return &row;
    }
    return nullptr;
}
