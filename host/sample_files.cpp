#include "host/sample_files.h"

#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/image_context.h"
#include "uikit/graphics/ui_image.h"

namespace host {

const std::string& samplePDF() {
    static const std::string pdf =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    return pdf;
}

const std::string& sampleJPEG() {
    static const std::string jpeg = [] {
        uikit::UIGraphicsBeginImageContext(objc::CGSize{16, 16});
        uikit::CGContextSetRGBFillColor(uikit::UIGraphicsGetCurrentContext(), 0.2, 0.4, 0.8, 1);
        uikit::CGContextFillRect(uikit::UIGraphicsGetCurrentContext(), objc::CGRectMake(0, 0, 16, 16));
        auto image = uikit::UIGraphicsGetImageFromCurrentImageContext();
        uikit::UIGraphicsEndImageContext();
        return image ? image->jpegBytes(0.9) : std::string();
    }();
    return jpeg;
}

}  // namespace host
