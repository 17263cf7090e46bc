#pragma once
// A search bar: one line of text in a rounded field over a grey band, with
// a placeholder while empty. Confirming the text (the keyboard's Search
// key) sends `searchBarSearchButtonClicked:` to the delegate.
#include <string>

#include "uikit/views/ui_view.h"

namespace uikit {

class UISearchBar : public UIView {
public:
    UISearchBar();
    static Ref<UISearchBar> create(CGRect frame = {{0, 0}, {320, 44}});

    std::string text() const { return text_; }
    void setText(const std::string& t);
    std::string placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p);
    Value delegate() const { return Value(delegate_.lock()); }
    void setDelegate(const Value& d) { delegate_ = d.object(); }
    // What the Search key does: the delegate is told, if it listens.
    void searchButtonClicked();

    void drawRect(CGRect rect) override;
    std::string treeLabel() const override;

private:
    std::string text_, placeholder_;
    WeakRef<objc::Object> delegate_;
};

void registerSearchBarClass();

}  // namespace uikit
