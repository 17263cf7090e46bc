/*
 * Blurs an 8-bit mask in place by running a sliding-average pass three times over the rows and
 * then the columns, which comes close to a gaussian. The deviation is first turned into three odd
 * window widths. Each width then drives one horizontal and one vertical sweep, and all sweeps
 * share one scratch buffer.
 */
#include "uikit/graphics/shadow_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace uikit {

namespace {

// Box widths whose three passes match a gaussian of deviation sigma.
void boxSizes(double sigma, int sizes[3]) {
    // For sigma 2 the ideal width is sqrt(17), about 4.12, so wl is 3 and wu is 5. mIdeal is 1.5,
    // m rounds to 2, and the widths are 3, 3, 5.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - 3.0 * wl * wl - 4.0 * 3 * wl - 3.0 * 3) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wu;
}

// One running-sum box pass over n samples spaced by step; edges read as zero.
void boxPass(unsigned char* p, int n, int step, int radius, std::vector<unsigned char>& tmp) {
    if (radius <= 0) return;
    tmp.resize(n);
    // The pass writes over its input, while the window still has to subtract original samples it
    // has passed.
    for (int i = 0; i < n; ++i) tmp[i] = p[i * step];
    const int width = 2 * radius + 1;
    long sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? tmp[i] : 0;
    for (int i = 0; i < n; ++i) {
        // Adding half the width rounds to nearest instead of down.
        p[i * step] = static_cast<unsigned char>((sum + width / 2) / width);
        const int out = i - radius, in = i + radius + 1;
        if (out >= 0) sum -= tmp[out];
        if (in < n) sum += tmp[in];
    }
}

}  // namespace

void blurAlphaMask(unsigned char* data, int width, int height, int stride, double sigma) {
    // Written as a negated comparison so that a NaN sigma returns here too.
    if (!data || width <= 0 || height <= 0 || !(sigma >= 0.5)) return;
    int sizes[3];
    boxSizes(sigma, sizes);
    std::vector<unsigned char> tmp;
    for (int s : sizes) {
        const int r = (s - 1) / 2;
        for (int y = 0; y < height; ++y) boxPass(data + y * stride, width, 1, r, tmp);
        for (int x = 0; x < width; ++x) boxPass(data + x, height, stride, r, tmp);
    }
}

}  // namespace uikit
