/*
 * Declares views that show text, images and progress, and controls that turn touches into
 * messages. UIControl keeps a list of target, action and event entries; its touch overrides track
 * a press, and sendActionsForControlEvents delivers to the matching entries. UIButton builds on
 * that, holding content per state in maps and showing it through a label and an image view of its
 * own. The plain views store their settings and paint themselves in drawRect.
 */
#pragma once
// Controls: target-action per control event, labels, buttons with titles
// and images per state, progress views.
#include <map>
#include <string>
#include <vector>

#include "uikit/views/ui_view.h"

namespace uikit {

// Forward declarations are enough while these types are just named inside Ref here. Code that uses
// the objects themselves must include their own headers.
class UIColor;
class UIFont;
class UIImage;

class UILabel : public UIView {
public:
    UILabel();
    static Ref<UILabel> create(CGRect frame = {});
    std::string text() const { return text_; }
    void setText(const std::string& t) {
        text_ = t;
        setNeedsDisplay();
    }
    Ref<UIFont> font() const;
    void setFont(const Ref<UIFont>& f);
    Ref<UIColor> textColor() const;
    void setTextColor(const Ref<UIColor>& c);
    long textAlignment() const { return alignment_; }
    void setTextAlignment(long a) { alignment_ = a; }
    long numberOfLines() const { return lines_; }
    void setNumberOfLines(long n) { lines_ = n; }
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) override;
    std::string treeLabel() const override;

private:
    std::string text_;
    Ref<UIFont> font_;
    Ref<UIColor> color_;
    long alignment_ = 0;  // left
    long lines_ = 1;
};

class UIImageView : public UIView {
public:
    UIImageView();
    static Ref<UIImageView> create(const Ref<UIImage>& image);
    Ref<UIImage> image() const;
    void setImage(const Ref<UIImage>& i);
    void drawRect(CGRect rect) override;

private:
    Ref<UIImage> image_;
};

// The enabled, highlighted and selected flags have public setters, but tracking has none, so it
// can change just from inside the class. Touch moves are not overridden here and keep the
// behaviour of UIView.
class UIControl : public UIView {
public:
    using UIView::UIView;
    void addTargetActionForControlEvents(const Value& target, objc::SEL action, unsigned long events);
    void removeTargetActionForControlEvents(const Value& target, objc::SEL action, unsigned long events);
    // Sends the actions registered for any of `events`, each with this
    // control as the sender.
    void sendActionsForControlEvents(unsigned long events);
    Value allTargets() const;
    // The action names for an event, for finders and the screen tree.
    std::vector<std::string> actionsForEvent(unsigned long event) const;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isSelected() const { return selected_; }
    void setSelected(bool s) { selected_ = s; }
    bool isTracking() const { return tracking_; }

    void touchesBeganWithEvent(const Value& touches, const Value& event) override;
    void touchesEndedWithEvent(const Value& touches, const Value& event) override;
    void touchesCancelledWithEvent(const Value& touches, const Value& event) override;

private:
    struct Action {
        // Weak, so that registering a target neither keeps it alive nor makes a cycle when the
        // target owns the control.
        WeakRef<objc::Object> target;
        // An empty weak reference looks the same whether the target was nil from the start or has
        // died since. This flag keeps the two cases apart.
        bool hasTarget = false;
        objc::SEL action;
        // A bit mask, so one entry can serve several events.
        unsigned long events;
    };
    std::vector<Action> actions_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
};

class UIButton : public UIControl {
public:
    UIButton();
    static Ref<UIButton> buttonWithType(long type);
    static Ref<UIButton> create(CGRect frame, long type = UIButtonTypeCustom);
    long buttonType() const { return type_; }
    void setButtonType(long t);

    void setTitleForState(const std::string& title, unsigned long state);
    std::string titleForState(unsigned long state) const;
    std::string currentTitle() const;
    void setImageForState(const Ref<UIImage>& image, unsigned long state);
    Ref<UIImage> imageForState(unsigned long state) const;
    Ref<UIImage> currentImage() const;
    void setTitleColorForState(const Ref<UIColor>& c, unsigned long state);
    // The button keeps ownership of the label. The raw pointer is good just as long as the button
    // lives and holds that label; take a Ref to keep it longer.
    UILabel* titleLabel() const { return titleLabel_.get(); }
    UIImageView* imageView() const { return imageView_.get(); }
    void layoutSubviews() override;
    // Info buttons draw their glyph; other kinds show their title and image views.
    void drawRect(CGRect rect) override;
    std::string treeLabel() const override;

private:
    long type_ = UIButtonTypeCustom;
    // Keyed by the state value. A missing key differs from an empty title, and the const getters
    // cannot use operator[], which would insert an entry.
    std::map<unsigned long, std::string> titles_;
    std::map<unsigned long, Ref<UIImage>> images_;
    std::map<unsigned long, Ref<UIColor>> titleColors_;
    Ref<UILabel> titleLabel_;
    Ref<UIImageView> imageView_;
};

class UIProgressView : public UIView {
public:
    UIProgressView() = default;
    explicit UIProgressView(long style) : style_(style) {}
    static Ref<UIProgressView> create(long style);
    // Serves objects that were default-constructed first. It replaces the style alone and leaves
    // the progress as it was.
    void initWithProgressViewStyle(long style) { style_ = style; }
    double progress() const { return progress_; }
    void setProgress(double p);
    // The animation flag is ignored: the bar jumps straight to the value, under the same rules as
    // setProgress.
    void setProgressAnimated(double p, bool) { setProgress(p); }
    long progressViewStyle() const { return style_; }
    void drawRect(CGRect rect) override;
    std::string treeLabel() const override;

private:
    long style_ = UIProgressViewStyleDefault;
    double progress_ = 0;
};

void registerControlClasses();

}  // namespace uikit
