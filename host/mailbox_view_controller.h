#pragma once
// MailboxViewController: the inbox, a table of the received messages. A
// row shows the sender with the date beside it, the subject, and how many
// files the message carries; tapping it opens the message.
#include "host/mailbox.h"
#include "uikit/tables/ui_table_view.h"

namespace host {

class MailboxMessageCell : public uikit::UITableViewCell {
public:
    explicit MailboxMessageCell(const std::string& reuseIdentifier);
    void showMessage(const MailMessage& message);
    uikit::UILabel* dateLabel() const { return date_.get(); }
    uikit::UILabel* attachmentsLabel() const { return attachments_.get(); }
    void layoutSubviews() override;

private:
    objc::Ref<uikit::UILabel> date_, attachments_;
};

class MailboxViewController : public uikit::UITableViewController {
public:
    MailboxViewController();
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(long orientation) override;

    long tableViewNumberOfRowsInSection(const objc::Value& table, long section);
    objc::Ref<uikit::UITableViewCell> tableViewCellForRowAtIndexPath(const objc::Value& table,
                                                                     const objc::Ref<uikit::NSIndexPath>& path);
    void tableViewDidSelectRowAtIndexPath(const objc::Value& table, const objc::Ref<uikit::NSIndexPath>& path);

    // The compose button's action.
    void compose(const objc::Value& sender);

    static constexpr double kRowHeight = 64;
};

void registerMailboxClass();

}  // namespace host
