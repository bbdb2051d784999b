// Trigonometry that gives the same bits on every platform. The C libraries the host is built
// with (glibc on Linux, the MinGW-w64 runtime on 32-bit Windows) differ in the last bit of
// sine and cosine for some angles, and the host's tables must compare bit for bit.
// These use only IEEE double additions, multiplications, divisions and square roots, which
// every platform with SSE2 arithmetic and no contraction into fused multiply-adds rounds alike.
// Sine and cosine stay within one unit in the last place of the exact result up to 1.6e6 rad
// (angles in a scenario are far smaller); larger angles first lose whole turns of the double
// nearest 2 pi, exactly, and so drift from the exact result by about |x| * 2.5e-17. The
// arcsine and arctangent stay within three units in the last place.
#pragma once

namespace reproducible {

/// The sine of x radians; NaN for an infinite or NaN x.
double Sin(double x);

/// The cosine of x radians; NaN for an infinite or NaN x.
double Cos(double x);

/// The angle in [-pi, pi] of the point (x, y), as std::atan2(y, x), signed zeros included.
double Atan2(double y, double x);

/// The angle in [-pi/2, pi/2] whose sine is x; NaN outside [-1, 1].
double Asin(double x);

}  // namespace reproducible
