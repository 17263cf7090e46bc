#pragma once
// Reading rendered pictures by region: which pixels are inked, how much ink
// and where, so that tests hold whatever fonts the machine draws with.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "uikit/graphics/ui_image.h"

namespace pixels {

using uikit::CGRect;
using uikit::RGBA8;

// How far a pixel is from another, in the channel that differs most.
inline int distance(RGBA8 a, RGBA8 b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

inline bool isGrey(RGBA8 p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) <= 12; }
inline bool isBlue(RGBA8 p) { return p.b > p.r + 40 && p.b > p.g + 20; }

// Calls f(x, y, pixel) for each pixel of the rectangle (points at scale 1) inside the picture.
inline void forEachPixel(const uikit::UIImage& img, CGRect r, const std::function<void(int, int, RGBA8)>& f) {
    const int x0 = std::max(0, int(r.minX())), y0 = std::max(0, int(r.minY()));
    const int x1 = std::min(img.pixelWidth(), int(r.maxX())), y1 = std::min(img.pixelHeight(), int(r.maxY()));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) f(x, y, img.pixelAt(x, y));
}

inline int count(const uikit::UIImage& img, CGRect r, const std::function<bool(RGBA8)>& pred) {
    int n = 0;
    forEachPixel(img, r, [&](int, int, RGBA8 p) { n += pred(p) ? 1 : 0; });
    return n;
}

// The ink of a region against its background: pixels that differ from it
// clearly, their extent and the darkest of them.
struct Ink {
    long amount = 0;  // the sum of every pixel's distance from the background
    int pixels = 0;
    int top = -1, bottom = -1, left = -1, right = -1;
    RGBA8 darkest{255, 255, 255, 255};
    int height() const { return pixels ? bottom - top + 1 : 0; }
};

inline Ink inkIn(const uikit::UIImage& img, CGRect r, RGBA8 background, int threshold = 80) {
    Ink ink;
    forEachPixel(img, r, [&](int x, int y, RGBA8 p) {
        const int d = distance(p, background);
        ink.amount += d;
        if (d < threshold) return;
        if (!ink.pixels++) {
            ink.top = ink.bottom = y;
            ink.left = ink.right = x;
        }
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        if (p.r + p.g + p.b < ink.darkest.r + ink.darkest.g + ink.darkest.b) ink.darkest = p;
    });
    return ink;
}

}  // namespace pixels
