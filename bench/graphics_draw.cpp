// Drawing costs of the toolkit's most demanding users: a balloon outline
// with a blurred shadow, and wrapped text measured then drawn.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform.h"
#include "uikit/graphics/image_context.h"
#include "uikit/graphics/text_drawing.h"

using namespace uikit;

// Measures two drawing jobs in bitmap contexts: a rounded shape filled twice, first with a shadow
// and then through a clip, and a text that is sized and drawn into the resulting box. The first
// opens a new context for each iteration, so creating it is part of the time; the second draws
// into one context throughout.
static void BalloonWithShadow(benchmark::State& state) {
    platform::initialize();
    const double scale = static_cast<double>(state.range(0));
    for (auto _ : state) {
        UIGraphicsBeginImageContextWithOptions({240, 120}, false, scale);
        CGContextRef c = UIGraphicsGetCurrentContext();
        auto path = CGPathCreateMutable();
        CGPathAddRoundedRect(path.get(), nullptr, {{10, 10}, {220, 90}}, 10, 10);
        // The saved state confines the shadow to the white fill; without the restore the coloured
        // fill would cast one too.
        CGContextSaveGState(c);
        CGContextSetShadow(c, {0, 3}, 5);
        CGContextAddPath(c, path.get());
        CGContextSetFillColorWithColor(c, UIColor::whiteColor()->CGColor());
        CGContextFillPath(c);
        CGContextRestoreGState(c);
        // Filling used up the current path, and restoring the state does not bring it back, so it
        // is added again for the clip.
        CGContextAddPath(c, path.get());
        CGContextClip(c);
        CGContextSetRGBFillColor(c, 62 / 255.0, 60 / 255.0, 154 / 255.0, 1);
        CGContextFillRect(c, {{0, 0}, {240, 120}});
        benchmark::DoNotOptimize(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
    }
}
BENCHMARK(BalloonWithShadow)->Arg(1)->Arg(2);

static void MeasureAndDrawText(benchmark::State& state) {
    platform::initialize();
    auto font = UIFont::systemFontOfSize(14);
    const std::string text = "Tap to attach files. Photos, videos and documents from the device or the cloud.";
    UIGraphicsBeginImageContext({220, 200});
    for (auto _ : state) {
        const CGSize s = sizeWithFont(text, font.get(), {200, CGFLOAT_MAX_HEIGHT});
        benchmark::DoNotOptimize(
            drawInRect(text, {{10, 10}, s}, font.get(), UILineBreakModeWordWrap, UITextAlignmentCenter));
    }
    UIGraphicsEndImageContext();
}
BENCHMARK(MeasureAndDrawText);

BENCHMARK_MAIN();
