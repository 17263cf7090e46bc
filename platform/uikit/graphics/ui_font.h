#pragma once
// Fonts. The device's system font maps to DejaVu Sans, the one family that
// is installed here; sizes are in points.
#include <string>

#include "objc/nsobject.h"

namespace uikit {

using objc::Ref;

class UIFont : public objc::NSObject {
public:
    UIFont() = default;
    UIFont(std::string familyName, double pointSize, bool bold);

    static Ref<UIFont> systemFontOfSize(double size);
    static Ref<UIFont> boldSystemFontOfSize(double size);
    // Names as "Family" or "Family-Bold"; an unknown family falls back to
    // the system font, so text always has a font.
    static Ref<UIFont> fontWithNameSize(const std::string& name, double size);
    Ref<UIFont> fontWithSize(double size) const;

    const std::string& familyName() const { return family_; }
    std::string fontName() const;
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    // Line height of the laid-out font (ascender + descender + leading).
    double lineHeight() const;
    double ascender() const;
    double descender() const;  // negative, as on the device

    // A pango font description, e.g. "DejaVu Sans Bold 14px".
    std::string pangoDescription() const;
    std::string description() const override;

private:
    std::string family_ = "DejaVu Sans";
    double size_ = 12;
    bool bold_ = false;
};

}  // namespace uikit
