#pragma once
// Activities and the controller that offers them. They exist only on the
// systems that have the activity class: registerActivityClasses() adds them.
#include <functional>
#include <string>
#include <vector>

#include "uikit/controllers/ui_view_controller.h"
#include "uikit/popover/ui_popover_controller.h"

namespace uikit {

class UIImage;

class UIActivity : public objc::NSObject {
public:
    virtual std::string activityType() { return {}; }
    virtual std::string activityTitle() { return {}; }
    virtual Value activityImage() { return Value(); }
    virtual bool canPerformWithActivityItems(const Value&) { return false; }
    virtual void prepareWithActivityItems(const Value&) {}
    virtual void performActivity() { activityDidFinish(true); }
    virtual Value activityViewController() { return Value(); }
    // Told by the activity when its work is done; the controller that
    // offered it then closes.
    void activityDidFinish(bool completed);
    void setFinishHandler(std::function<void(bool)> f) { onFinish_ = std::move(f); }

private:
    std::function<void(bool)> onFinish_;
};

// Offers the activities that can work on the items, one button each;
// the user picks one by its title.
class UIActivityViewController : public UIViewController {
public:
    void initWithActivityItemsApplicationActivities(const Value& items, const Value& activities);
    void loadView() override;
    // The titles of the activities offered, asked by message send.
    std::vector<std::string> activityTitles();
    // As the user's choice: prepare, perform (or show the activity's own
    // controller); false when no offered activity has that title.
    bool pickActivity(const std::string& title);
    std::string lastActivityType() const { return lastType_; }
    bool lastCompleted() const { return lastCompleted_; }

private:
    std::vector<Ref<objc::Object>> offered();
    Value items_;
    std::vector<Ref<objc::Object>> activities_;
    std::string lastType_;
    bool lastCompleted_ = false;
};

}  // namespace uikit
