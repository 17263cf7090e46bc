/*
 * Creates colours, fonts and images by sending selectors to classes by name, then unwraps the
 * results as UIColor and UIFont to read them directly. A wrong selector, a badly converted
 * argument or an object of another type would each show up here.
 */
#include <gtest/gtest.h>

#include "objc/runtime.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/graphics/ui_image.h"

using namespace uikit;

TEST(GraphicsRuntime, ClassesAnswerByMessage) {
    auto colour = objc::sendClass("UIColor", "colorWithRed:green:blue:alpha:", 62 / 255.0, 60 / 255.0, 154 / 255.0,
                                  1.0);
    auto* c = colour.as<UIColor>();
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->red(), 62 / 255.0, 1e-9);
    EXPECT_NEAR(c->blue(), 154 / 255.0, 1e-9);
    auto whiteValue = objc::sendClass("UIColor", "colorWithWhite:alpha:", 0.95, 1.0);
    auto* white = whiteValue.as<UIColor>();
    ASSERT_NE(white, nullptr);
    // 0.95 is 242.25 in 255ths, so a component rounded to a byte would miss this tolerance. Green
    // is read because a white level has to reach the colour channels.
    EXPECT_NEAR(white->green(), 0.95, 1e-9);
    EXPECT_TRUE(
        objc::send(objc::sendClass("UIColor", "whiteColor"), "isEqual:", objc::sendClass("UIColor", "whiteColor"))
            .toBool());
    EXPECT_FALSE(
        objc::send(objc::sendClass("UIColor", "whiteColor"), "isEqual:", objc::sendClass("UIColor", "blackColor"))
            .toBool());

    auto font = objc::sendClass("UIFont", "boldSystemFontOfSize:", 16.0);
    ASSERT_NE(font.as<UIFont>(), nullptr);
    EXPECT_EQ(objc::send(font, "pointSize").toDouble(), 16);
    EXPECT_TRUE(font.as<UIFont>()->isBold());
    EXPECT_GT(objc::send(font, "lineHeight").toDouble(), 16);

    // A name with no image and nil data both give nil, not an empty image.
    EXPECT_TRUE(objc::sendClass("UIImage", "imageNamed:", "NoSuchImage").isNil());
    EXPECT_TRUE(objc::sendClass("UIImage", "imageWithData:", objc::Value()).isNil());
}
