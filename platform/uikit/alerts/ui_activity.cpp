#include "uikit/alerts/ui_activity.h"

#include "foundation/collections.h"
#include "objc/class_builder.h"
#include "uikit/controls/ui_control.h"
#include "uikit/uikit_register.h"

namespace uikit {

using objc::send;

void UIActivity::activityDidFinish(bool completed) {
    // The handler moves into a local first, so it stays alive while it runs even if it drops the
    // activity or installs another handler.
    if (auto f = std::move(onFinish_)) f(completed);
}

void UIActivityViewController::initWithActivityItemsApplicationActivities(const Value& items, const Value& activities) {
    items_ = items;
    activities_.clear();
    // Anything but an array leaves no activities, and elements that are not objects are skipped.
    if (auto* a = activities.as<foundation::NSArray>())
        for (auto& v : a->items())
            if (v.isObject()) activities_.emplace_back(v.object());
}

// Asks afresh on each call and keeps the supplied order, so a pick sees the activities' current
// answers, not those from when the buttons were built.
std::vector<Ref<objc::Object>> UIActivityViewController::offered() {
    std::vector<Ref<objc::Object>> out;
    for (auto& a : activities_)
        if (send(a, "canPerformWithActivityItems:", items_).toBool()) out.push_back(a);
    return out;
}

std::vector<std::string> UIActivityViewController::activityTitles() {
    std::vector<std::string> out;
    for (auto& a : offered()) out.push_back(send(a, "activityTitle").str());
    return out;
}

void UIActivityViewController::loadView() {
    auto v = UIView::create({{0, 0}, {320, 300}});
    setView(v);
    double y = 10;
    // Each step is the 44-point button plus a gap of 8, which puts the tops at 10, 62, 114.
    for (auto& title : activityTitles()) {
        auto b = UIButton::create({{10, y}, {300, 44}}, UIButtonTypeRoundedRect);
        b->setTitleForState(title, UIControlStateNormal);
        b->addTargetActionForControlEvents(Value(static_cast<objc::Object*>(this)),
                                           objc::sel_registerName("_activityButtonTapped:"),
                                           UIControlEventTouchUpInside);
        v->addSubview(b);
        y += 52;
    }
}

bool UIActivityViewController::pickActivity(const std::string& title) {
    Ref<UIActivityViewController> keep(this);
    for (auto& a : offered()) {
        if (send(a, "activityTitle").str() != title) continue;
        lastType_ = send(a, "activityType").str();
        WeakRef<UIActivityViewController> weak(this);
        if (auto* act = dynamic_cast<UIActivity*>(a.get()))
            act->setFinishHandler([weak](bool completed) {
                if (auto self = weak.lock()) {
                    self->lastCompleted_ = completed;
                    if (self->presentingViewController()) self->dismissViewControllerAnimatedCompletion(true);
                    else if (auto* p = self->popoverController()) p->dismissPopoverAnimated(true);
                }
            });
        send(a, "prepareWithActivityItems:", items_);
        Value own = send(a, "activityViewController");
        if (auto* vc = own.as<UIViewController>(); vc && presentingViewController())
            presentViewControllerAnimatedCompletion(Ref<UIViewController>(vc), true);
        else send(a, "performActivity");
        return true;
    }
    return false;
}

void registerActivityClasses() {
    static const bool done = [] {
        using objc::Args;
        using objc::Object;
        using objc::SEL;
        objc::ClassBuilder<UIActivity>("UIActivity", "NSObject")
            .method<&UIActivity::activityType>("activityType")
            .method<&UIActivity::activityTitle>("activityTitle")
            .method<&UIActivity::activityImage>("activityImage")
            .method<&UIActivity::canPerformWithActivityItems>("canPerformWithActivityItems:")
            .method<&UIActivity::prepareWithActivityItems>("prepareWithActivityItems:")
            .method<&UIActivity::performActivity>("performActivity")
            .method<&UIActivity::activityViewController>("activityViewController")
            .method<&UIActivity::activityDidFinish>("activityDidFinish:");
        objc::ClassBuilder<UIActivityViewController>("UIActivityViewController", "UIViewController")
            .method("initWithActivityItems:applicationActivities:",
                    [](Object* self, SEL, Args a) {
                        if (auto* c = dynamic_cast<UIActivityViewController*>(self); c && a.size() >= 2)
                            c->initWithActivityItemsApplicationActivities(a[0], a[1]);
                        return Value(self);
                    })
            .method("_activityButtonTapped:", [](Object* self, SEL, Args a) {
                auto* c = dynamic_cast<UIActivityViewController*>(self);
                auto* b = a.empty() ? nullptr : a[0].as<UIButton>();
                if (c && b) c->pickActivity(b->currentTitle());
                return Value();
            });
        return true;
    }();
    (void)done;
}

}  // namespace uikit
