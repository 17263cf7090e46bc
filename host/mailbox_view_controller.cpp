#include "host/mailbox_view_controller.h"

#include "host/mail_application.h"
#include "host/mail_orientation.h"
#include "objc/class_builder.h"
#include "uikit/bars/ui_bar_button_item.h"
#include "uikit/controls/ui_control.h"
#include "uikit/graphics/ui_color.h"
#include "uikit/graphics/text_drawing.h"
#include "uikit/graphics/ui_font.h"

namespace host {

using uikit::CGRect;

namespace {
constexpr const char* kCellIdentifier = "MailboxMessage";
constexpr double kMargin = 10, kDateWidth = 80, kLine = 20;
}  // namespace

MailboxMessageCell::MailboxMessageCell(const std::string& reuseIdentifier)
    : UITableViewCell(uikit::UITableViewCellStyleSubtitle, reuseIdentifier),
      date_(uikit::UILabel::create()),
      attachments_(uikit::UILabel::create()) {
    textLabel()->setFont(uikit::UIFont::boldSystemFontOfSize(16));
    detailTextLabel()->setFont(uikit::UIFont::systemFontOfSize(14));
    detailTextLabel()->setTextColor(uikit::UIColor::colorWithWhiteAlpha(0.15, 1));
    date_->setFont(uikit::UIFont::systemFontOfSize(13));
    date_->setTextAlignment(uikit::UITextAlignmentRight);
    date_->setTextColor(uikit::UIColor::colorWithRedGreenBlueAlpha(0.2, 0.4, 0.8, 1));
    attachments_->setFont(uikit::UIFont::systemFontOfSize(13));
    attachments_->setTextColor(uikit::UIColor::grayColor());
    contentView()->addSubview(date_);
    contentView()->addSubview(attachments_);
}

void MailboxMessageCell::showMessage(const MailMessage& message) {
    textLabel()->setText(message.sender);
    detailTextLabel()->setText(message.subject);
    date_->setText(message.date);
    attachments_->setText(attachmentCountText(message));
    attachments_->setHidden(message.files.empty());
    setNeedsLayout();
}

// Three lines: the sender with the date at the right, the subject, the files.
void MailboxMessageCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const double width = std::max(0.0, contentView()->bounds().size.width - 2 * kMargin);
    const double sender = std::max(0.0, width - kDateWidth - kMargin);
    textLabel()->setFrame(CGRect{{kMargin, 2}, {sender, kLine}});
    date_->setFrame(CGRect{{kMargin + width - kDateWidth, 2}, {kDateWidth, kLine}});
    detailTextLabel()->setFrame(CGRect{{kMargin, 2 + kLine}, {width, kLine}});
    attachments_->setFrame(CGRect{{kMargin, 2 + 2 * kLine}, {width, kLine}});
}

MailboxViewController::MailboxViewController() { setTitle("Inbox"); }

void MailboxViewController::viewDidLoad() {
    UITableViewController::viewDidLoad();
    tableView()->setRowHeight(kRowHeight);
    if (!navigationItem()->rightBarButtonItem())
        navigationItem()->setRightBarButtonItem(
            uikit::UIBarButtonItem::createSystem(uikit::UIBarButtonSystemItemCompose, objc::Value(this), "compose:"));
}

bool MailboxViewController::shouldAutorotateToInterfaceOrientation(long orientation) {
    return mailScreenAllowsOrientation(orientation);
}

long MailboxViewController::tableViewNumberOfRowsInSection(const objc::Value&, long) {
    return static_cast<long>(inboxMessages().size());
}

objc::Ref<uikit::UITableViewCell> MailboxViewController::tableViewCellForRowAtIndexPath(
    const objc::Value& table, const objc::Ref<uikit::NSIndexPath>& path) {
    const auto& messages = inboxMessages();
    auto* t = table.as<uikit::UITableView>();
    objc::Ref<uikit::UITableViewCell> reused = t ? t->dequeueReusableCellWithIdentifier(kCellIdentifier) : nullptr;
    objc::Ref<MailboxMessageCell> cell(dynamic_cast<MailboxMessageCell*>(reused.get()));
    if (!cell) cell = objc::make<MailboxMessageCell>(kCellIdentifier);
    const long row = path ? path->row() : -1;
    if (row >= 0 && static_cast<std::size_t>(row) < messages.size())
        cell->showMessage(messages[static_cast<std::size_t>(row)]);
    cell->setAccessoryType(uikit::UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void MailboxViewController::tableViewDidSelectRowAtIndexPath(const objc::Value&,
                                                             const objc::Ref<uikit::NSIndexPath>& path) {
    if (path) MailApplication::shared().openMessage(static_cast<std::size_t>(path->row()) + 1, true);
}

void MailboxViewController::compose(const objc::Value&) { MailApplication::shared().compose(true); }

void registerMailboxClass() {
    using M = MailboxViewController;
    objc::ClassBuilder<MailboxMessageCell>("MailboxMessageCell", "UITableViewCell");
    objc::ClassBuilder<M>("MailboxViewController", "UITableViewController")
        .method<&M::shouldAutorotateToInterfaceOrientation>("shouldAutorotateToInterfaceOrientation:")
        .method<&M::tableViewNumberOfRowsInSection>("tableView:numberOfRowsInSection:")
        .method<&M::tableViewCellForRowAtIndexPath>("tableView:cellForRowAtIndexPath:")
        .method<&M::tableViewDidSelectRowAtIndexPath>("tableView:didSelectRowAtIndexPath:")
        .method<&M::compose>("compose:");
}

}  // namespace host
