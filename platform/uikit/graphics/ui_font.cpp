/*
 * Describes a font by family, size and weight, and asks pango for its metrics when they are
 * wanted. Everything goes through the text form from pangoDescription, which the text layouts also
 * use, so metrics and drawn text refer to the same font. Nothing is cached here: each metric
 * getter looks the font up again.
 */
#include "uikit/graphics/ui_font.h"

#include <cstdio>

#include "uikit/graphics/text_layout.h"

namespace uikit {

namespace {

struct Metrics {
    double ascent, descent, height;
};

Metrics metricsOf(const UIFont& f) {
    PangoFontDescription* desc = pango_font_description_from_string(f.pangoDescription().c_str());
    PangoFontMetrics* m = pango_context_get_metrics(textContext(), desc, nullptr);
    Metrics out{pango_font_metrics_get_ascent(m) / double(PANGO_SCALE),
                pango_font_metrics_get_descent(m) / double(PANGO_SCALE),
                pango_font_metrics_get_height(m) / double(PANGO_SCALE)};
    // Where pango reports no line height, ascent plus descent stands in for it.
    if (out.height <= 0) out.height = out.ascent + out.descent;
    pango_font_metrics_unref(m);
    pango_font_description_free(desc);
    return out;
}

bool knownFamily(const std::string& family) {
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_context_list_families(textContext(), &families, &n);
    bool found = false;
    // The match is exact, including upper and lower case. The names belong to pango; only the
    // array is freed.
    for (int i = 0; i < n && !found; ++i) found = family == pango_font_family_get_name(families[i]);
    g_free(families);
    return found;
}

}  // namespace

// Zero, negative and NaN sizes all fail the comparison and become 12.
UIFont::UIFont(std::string familyName, double pointSize, bool bold)
    : family_(std::move(familyName)), size_(pointSize > 0 ? pointSize : 12), bold_(bold) {}

Ref<UIFont> UIFont::systemFontOfSize(double size) { return objc::make<UIFont>("DejaVu Sans", size, false); }

Ref<UIFont> UIFont::boldSystemFontOfSize(double size) { return objc::make<UIFont>("DejaVu Sans", size, true); }

Ref<UIFont> UIFont::fontWithNameSize(const std::string& name, double size) {
    std::string family = name;
    bool bold = false;
    // Splits at the last dash: "Helvetica-BoldOblique" gives the family "Helvetica" and bold, and
    // the slant is dropped. If that family is not installed the system family replaces it, but the
    // weight is kept.
    const auto dash = name.rfind('-');
    if (dash != std::string::npos) {
        family = name.substr(0, dash);
        const std::string style = name.substr(dash + 1);
        bold = style.find("Bold") != std::string::npos;
    }
    if (family.empty() || !knownFamily(family)) family = "DejaVu Sans";
    return objc::make<UIFont>(family, size, bold);
}

Ref<UIFont> UIFont::fontWithSize(double size) const { return objc::make<UIFont>(family_, size, bold_); }

std::string UIFont::fontName() const { return bold_ ? family_ + "-Bold" : family_; }

double UIFont::lineHeight() const { return metricsOf(*this).height; }
double UIFont::ascender() const { return metricsOf(*this).ascent; }
// Pango gives the descent as a positive distance, so the sign is turned.
double UIFont::descender() const { return -metricsOf(*this).descent; }

std::string UIFont::pangoDescription() const {
    char size[32];
    // The px suffix makes the size absolute, so pango does not scale it by the screen resolution.
    std::snprintf(size, sizeof size, "%gpx", size_);
    return family_ + (bold_ ? " Bold " : " ") + size;
}

std::string UIFont::description() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<UIFont: %s %gpt>", fontName().c_str(), size_);
    return buf;
}

}  // namespace uikit
