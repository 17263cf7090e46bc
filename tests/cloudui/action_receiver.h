#pragma once
// The compose controller's part in the browser tests: it records what the
// browser hands on, the paths of the selected files and the links.
#include <string>
#include <vector>

#include "foundation/collections.h"
#include "objc/class_builder.h"

namespace cloudtest {

class ActionReceiver : public objc::NSObject {
public:
    void didSelectItems(const objc::Value&, const objc::Value& paths) {
        std::vector<std::string> list;
        if (auto* a = paths.as<foundation::NSArray>())
            for (auto& v : a->items()) list.push_back(v.str());
        picked.push_back(list);
    }
    void didSelectLink(const objc::Value&, const objc::Value& link) { links.push_back(link.str()); }
    static void registerOnce() {
        static const bool done = [] {
            objc::ClassBuilder<ActionReceiver>("TestActionReceiver", "NSObject")
                .method<&ActionReceiver::didSelectItems>("cloudController:didSelectItemsAtPaths:")
                .method<&ActionReceiver::didSelectLink>("cloudController:didSelectLink:");
            return true;
        }();
        (void)done;
    }
    std::vector<std::vector<std::string>> picked;
    std::vector<std::string> links;
};

}  // namespace cloudtest
