#pragma once
// Views: geometry (frame, bounds, centre, scale transform), appearance
// (alpha, hidden, background colour, clipping, corner radius), the view
// tree, coordinate conversion, hit testing, gesture recognisers,
// autoresizing and the layout and display requests.
//
// Operations that the system may replace are reached by message send
// (`layoutSubviews`, `drawRect:`, `hitTest:withEvent:`, `didMoveToWindow`...).
// The C++ setters are what the registered selectors call.
#include <string>
#include <vector>

#include "uikit/graphics/affine_transform.h"
#include "uikit/views/ui_responder.h"

namespace uikit {

class UIColor;
class UIWindow;
class UIViewController;
class UIGestureRecognizer;

// The layer of a view: only the corner radius is kept, the rest lives on the view.
class CALayer : public objc::NSObject {
public:
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }

private:
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
};

class UIView : public UIResponder {
public:
    UIView();
    explicit UIView(CGRect frame);
    ~UIView() override;
    static Ref<UIView> create(CGRect frame = {});
    // `initWithFrame:` for instances made by `alloc`: sets the frame.
    virtual void initWithFrame(CGRect frame);

    // --- geometry ---
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint c);
    const CGAffineTransform& transform() const { return transform_; }
    void setTransform(const CGAffineTransform& t);

    // --- appearance ---
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    Ref<UIColor> backgroundColor() const;
    void setBackgroundColor(const Ref<UIColor>& c);
    bool clipsToBounds() const { return clipsToBounds_ || layer_->masksToBounds(); }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    CALayer* layer() const { return layer_.get(); }
    double cornerRadius() const { return layer_->cornerRadius(); }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    unsigned long autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned long m) { autoresizing_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // --- the tree ---
    UIView* superview() const { return superview_; }
    const std::vector<Ref<UIView>>& subviews() const { return subviews_; }
    // A copy of the subviews as runtime values (`subviews`).
    Value subviewsArray() const;
    void addSubview(const Ref<UIView>& v);
    void insertSubviewAtIndex(const Ref<UIView>& v, long index);
    void insertSubviewBelowSubview(const Ref<UIView>& v, UIView* sibling);
    void bringSubviewToFront(UIView* v);
    // A view kept in front of siblings added or raised after it (an alert
    // over the window): they go below it.
    bool staysInFront() const { return staysInFront_; }
    void setStaysInFront(bool s) { staysInFront_ = s; }
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* v) const;
    UIView* viewWithTag(long tag);
    // The window that the view is in, or none.
    virtual UIWindow* window() const;

    // --- layout and display ---
    void setNeedsLayout() { needsLayout_ = true; }
    void setNeedsDisplay() { ++displayRequests_; }
    void setNeedsDisplayInRect(CGRect) { ++displayRequests_; }
    // Sends `layoutSubviews` if a layout was asked for (depth first).
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    unsigned displayRequests() const { return displayRequests_; }
    virtual void layoutSubviews() {}
    virtual void drawRect(CGRect) {}
    virtual CGSize sizeThatFits(CGSize size) { return bounds_.size; }
    void sizeToFit();
    virtual void didMoveToWindow() {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToSuperview(const Value&) {}

    // --- coordinates; `nullptr` stands for the window ---
    CGPoint convertPointToView(CGPoint p, const UIView* to) const;
    CGPoint convertPointFromView(CGPoint p, const UIView* from) const;
    CGRect convertRectToView(CGRect r, const UIView* to) const;
    CGRect convertRectFromView(CGRect r, const UIView* from) const;

    // --- events ---
    virtual Value hitTestWithEvent(CGPoint p, const Value& event);
    virtual bool pointInsideWithEvent(CGPoint p, const Value& event);
    const std::vector<Ref<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    Value gestureRecognizersArray() const;
    void addGestureRecognizer(const Ref<UIGestureRecognizer>& g);
    void removeGestureRecognizer(UIGestureRecognizer* g);

    Value nextResponder() override;

    // The controller whose root view this is (set by the controller).
    UIViewController* viewController() const;
    void setViewController(UIViewController* vc);

    // A short name for the screen tree ("UIView" by default: the class).
    virtual std::string treeLabel() const;

protected:
    // Adds a subview while this view is being constructed: no messages are
    // sent, since a message would retain and then free the unfinished view.
    void adoptSubviewDuringConstruction(const Ref<UIView>& v);
    // Resizes the subviews after this view's size changed, by their masks.
    void resizeSubviews(CGSize oldSize);
    void notifyMovedToWindow(UIWindow* oldWindow);

private:
    // Geometry in point of the superview: the centre and a transform about it.
    CGRect bounds_{};
    CGPoint center_{};
    CGAffineTransform transform_{};
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    bool staysInFront_ = false;
    bool clipsToBounds_ = false;
    bool userInteraction_ = true;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    unsigned displayRequests_ = 0;
    long tag_ = 0;
    unsigned long autoresizing_ = 0;
    Ref<UIColor> backgroundColor_;
    Ref<CALayer> layer_;
    UIView* superview_ = nullptr;  // the superview owns this view
    std::vector<Ref<UIView>> subviews_;
    std::vector<Ref<UIGestureRecognizer>> recognizers_;
    WeakRef<UIViewController> controller_;
};

void registerViewClass();

}  // namespace uikit
