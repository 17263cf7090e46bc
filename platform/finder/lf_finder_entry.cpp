/*
 * Fills a browser row's cell and formats the dates and sizes it shows. Details are fetched late:
 * updateCell sends loadData while none were given, an override answers through fDateFSize, and
 * detailText joins what arrived.
 */
#include "finder/lf_finder_entry.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "objc/class_builder.h"
#include "uikit/tables/ui_table_view.h"

namespace finder {

void LFFinderEntry::fDateFSize(const Value& date, const Value& size) {
    date_ = date.ref<foundation::NSDate>();
    size_ = size.isNumber() ? size : Value();
    // Set even when both values are nil, so a file without details is not asked about again for
    // each redraw.
    hasDetails_ = true;
}

std::string formatFileSize(unsigned long long bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Already in KB, so u starts at 0: 12582912 bytes give 12288, then one more division gives
    // "12.0 MB".
    double v = static_cast<double>(bytes) / 1024;
    int u = 0;
    // Round first so that 1023.96 KB reads "1.0 MB", not "1024.0 KB".
    while (std::round(v * 10) / 10 >= 1024 && u < 5) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

std::string formatFileDate(const foundation::NSDate& date) {
    // Rounds down before 1970 too: -0.5 becomes -1, not 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char buf[32];
    return std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) ? std::string(buf) : std::string();
}

std::string LFFinderEntry::detailText() const {
    std::string out;
    if (date_) out = formatFileDate(*date_);
    if (size_.isNumber()) {
        // Negative sizes count as 0; unsigned ones are read whole, as a double is exact only up to
        // 53 bits.
        double d = size_.toDouble();
        unsigned long long bytes = d > 0 ? (size_.isUnsigned() ? size_.toUInt() : static_cast<unsigned long long>(d))
                                         : 0;
        if (!out.empty()) out += "  ";
        out += formatFileSize(bytes);
    }
    return out;
}

void LFFinderEntry::updateCell(uikit::UITableViewCell* cell) {
    if (!cell) return;
    // loadData may run foreign code that drops the entry.
    Ref<LFFinderEntry> keep(this);
    // By message send, so that a subclass made at run time supplies its own.
    if (!hasDetails_) objc::send(this, "loadData");
    cell->textLabel()->setText(displayName_);
    if (auto* detail = cell->detailTextLabel()) detail->setText(detailText());
    // Also wipes a reused cell's checkmark; the list sets it again afterwards.
    cell->setAccessoryType(accessory_);
    cell->setNeedsLayout();
}

void registerEntryClass() {
    // The fields named below are protected, hence the friend declaration.
    objc::ClassBuilder<LFFinderEntry>("LFFinderEntry", "NSObject")
        .method<&LFFinderEntry::displayName>("displayName")
        .method<&LFFinderEntry::setDisplayName>("setDisplayName:")
        .method<&LFFinderEntry::isDir>("isDir")
        .method<&LFFinderEntry::setIsDir>("setIsDir:")
        .method<&LFFinderEntry::accessory>("accessory")
        .method<&LFFinderEntry::setAccessory>("setAccessory:")
        .method<&LFFinderEntry::fDateFSize>("fDate:fSize:")
        .method<&LFFinderEntry::loadData>("loadData")
        .method<&LFFinderEntry::updateCell>("updateCell:")
        .ivar<&LFFinderEntry::displayName_>("displayName")
        .ivar<&LFFinderEntry::isDir_>("isDir", "c")
        .ivar<&LFFinderEntry::accessory_>("accessory", "q");
}

}  // namespace finder
