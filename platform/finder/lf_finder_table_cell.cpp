/*
 * Registers the row cell class with an initializer that gives an allocated instance its subtitle
 * style and reuse identifier, the latter empty when no argument is passed.
 */
#include "finder/lf_finder_table_cell.h"

#include "objc/class_builder.h"

namespace finder {

void registerTableCellClass() {
    objc::ClassBuilder<LFFinderTableCell>("LFFinderTableCell", "UITableViewCell")
        .method("initWithReuseIdentifier:", [](objc::Object* self, objc::SEL, objc::Args a) {
            if (auto* c = dynamic_cast<LFFinderTableCell*>(self))
                c->initWithReuseIdentifier(a.empty() ? std::string() : a[0].str());
            return objc::Value(self);
        });
}

}  // namespace finder
