#pragma once
// Blur of an 8-bit alpha mask, close to a gaussian of the given deviation
// (three box passes each way). Internal to the drawing code.
namespace uikit {
void blurAlphaMask(unsigned char* data, int width, int height, int stride, double sigma);
}  // namespace uikit
