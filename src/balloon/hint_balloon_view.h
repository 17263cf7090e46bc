/*
 * Holds a balloon's content, styling and computed layout in one view. A caller makes a balloon
 * with one of the static initWith functions, adjusts its properties and then presents it at a
 * target view; from there it goes away through dismissAnimated, dismissByUser or hide. The inline
 * setters store a value and do nothing more, so by themselves they ask for neither layout nor
 * drawing. The layout results have getters but no setters.
 */
#pragma once
// A rounded balloon with a pointer, placed beside a target view so that the
// pointer's tip is 2 points from the target's edge. It shows a title and a
// message or a custom view. A transparent button behind it catches taps
// elsewhere; every balloon hides on "HintBalloonViewShouldHide".
#include <string>

#include "uikit/graphics/cg_context.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/ui_font.h"
#include "uikit/views/ui_view.h"

namespace bl {

// Notifications are matched by this text, so posting code should use the constant rather than
// spell the text again.
inline constexpr const char* HintBalloonViewShouldHideNotification = "HintBalloonViewShouldHide";

// Slide is 0, the value animation_ is initialised with.
enum HintBalloonAnimation : int { HintBalloonAnimationSlide = 0, HintBalloonAnimationPop = 1 };
// The wish and the direction in use are separate members: preferredPointDirection_ has a setter
// and starts at 0, Any, while pointDirection_ can only be read from outside.
enum HintBalloonPointDirection : int {
    HintBalloonPointDirectionAny = 0,
    HintBalloonPointDirectionUp = 1,
    HintBalloonPointDirectionDown = 2,
};

class HintBalloonView : public uikit::UIView {
public:
    HintBalloonView();
    ~HintBalloonView() override;

    void initWithFrame(objc::CGRect frame) override;
    // Being static, these three functions are called without a balloon, unlike initWithFrame, and
    // hand the new one back as a counted reference.
    static objc::Ref<HintBalloonView> initWithTitleMessage(const std::string& title, const std::string& message);
    static objc::Ref<HintBalloonView> initWithMessage(const std::string& message);
    static objc::Ref<HintBalloonView> initWithCustomView(const objc::Ref<uikit::UIView>& view);

    void drawRect(objc::CGRect rect) override;
    void layoutSubviews() override;
    // The target arrives as a plain pointer, but targetView_ is a counted reference, so a target
    // stored there stays alive for as long as the balloon holds it.
    void presentPointingAtViewAnimated(uikit::UIView* target, bool animated);
    void dismissAnimated(bool animated);
    void notifyDelegateHintBalloonViewWasDismissedByUser();
    void dismissByUser();
    void hide();
    void touchesBeganWithEvent(const objc::Value& touches, const objc::Value& event) override;

    // Properties.
    objc::Ref<uikit::UIColor> balloonColor() const { return backgroundColor_; }
    // Sets the balloon's own member and leaves the background of the underlying UIView alone.
    void setBalloonColor(const objc::Ref<uikit::UIColor>& c) { backgroundColor_ = c; }
    // Nil once the delegate has been freed, because the weak reference then no longer locks.
    objc::Value delegate() const { return objc::Value(delegate_.lock()); }
    // Kept weakly: the balloon does not keep its delegate alive, so an owner may be the delegate
    // without forming a reference cycle.
    void setDelegate(const objc::Value& d) { delegate_ = d.object(); }
    bool disableTapToDismiss() const { return disableTapToDismiss_; }
    void setDisableTapToDismiss(bool d) { disableTapToDismiss_ = d; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    objc::Ref<uikit::UIView> customView() const { return customView_; }
    // Swaps the reference only; the previous view is not taken out of the view tree here, nor the
    // new one put in.
    void setCustomView(const objc::Ref<uikit::UIView>& v) { customView_ = v; }
    objc::Ref<uikit::UIColor> titleColor() const { return titleColor_; }
    void setTitleColor(const objc::Ref<uikit::UIColor>& c) { titleColor_ = c; }
    objc::Ref<uikit::UIFont> titleFont() const { return titleFont_; }
    void setTitleFont(const objc::Ref<uikit::UIFont>& f) { titleFont_ = f; }
    long titleAlignment() const { return titleAlignment_; }
    void setTitleAlignment(long a) { titleAlignment_ = a; }
    objc::Ref<uikit::UIColor> textColor() const { return textColor_; }
    void setTextColor(const objc::Ref<uikit::UIColor>& c) { textColor_ = c; }
    objc::Ref<uikit::UIFont> textFont() const { return textFont_; }
    void setTextFont(const objc::Ref<uikit::UIFont>& f) { textFont_ = f; }
    long textAlignment() const { return textAlignment_; }
    void setTextAlignment(long a) { textAlignment_ = a; }
    objc::Ref<uikit::UIColor> borderColor() const { return borderColor_; }
    void setBorderColor(const objc::Ref<uikit::UIColor>& c) { borderColor_ = c; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    int animation() const { return animation_; }
    void setAnimation(int a) { animation_ = a; }
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double w) { maxWidth_ = w; }
    int preferredPointDirection() const { return preferredPointDirection_; }
    void setPreferredPointDirection(int d) { preferredPointDirection_ = d; }
    objc::Ref<uikit::UIView> targetView() const { return targetView_; }
    int pointDirection() const { return pointDirection_; }

    // Layout results, for drawing and for tests.
    objc::CGRect contentFrame() const { return contentFrame_; }
    double titleHeight() const { return titleHeight_; }
    double pointerX() const { return pointerX_; }
    double pointerLength() const { return pointerLength_; }
    double cornerRadius() const { return cornerRadius_; }
    // A borrowed pointer, null while there is no mask; the balloon keeps the ownership.
    uikit::UIView* maskView() const { return maskView_.get(); }

    std::string treeLabel() const override;

private:
    // Being const, this cannot change the layout members, so the path can only be as current as
    // the layout results stored before drawing.
    void buildPath(uikit::CGContext* ctx) const;

    objc::Ref<uikit::UIView> maskView_;
    objc::CGRect contentFrame_{};
    double titleHeight_ = 0;
    double pointerX_ = 0;
    double pointerLength_ = 0;
    double cornerRadius_ = 0;
    bool disableTapToDismiss_ = false;
    int animation_ = 0;
    int preferredPointDirection_ = 0;
    int pointDirection_ = 0;
    objc::Ref<uikit::UIColor> backgroundColor_;
    objc::WeakRef<objc::Object> delegate_;
    std::string title_;
    std::string message_;
    objc::Ref<uikit::UIView> customView_;
    objc::Ref<uikit::UIColor> titleColor_;
    objc::Ref<uikit::UIFont> titleFont_;
    long titleAlignment_ = 0;
    objc::Ref<uikit::UIColor> textColor_;
    objc::Ref<uikit::UIFont> textFont_;
    long textAlignment_ = 0;
    objc::Ref<uikit::UIColor> borderColor_;
    double borderWidth_ = 0;
    double maxWidth_ = 0;
    objc::Ref<uikit::UIView> targetView_;
};

void registerHintBalloonViewClass();

}  // namespace bl
