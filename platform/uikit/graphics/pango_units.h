#pragma once
// Points and byte ranges as pango takes them, for the layouts that run
// text and objects together (the message body, web pages).
#include <pango/pango.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace uikit::pango_units {

// U+FFFC, the character that stands for an object in running text.
inline constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

// Clamped, so that an absurd size cannot overflow pango's integers.
inline int toPango(double points) { return static_cast<int>(std::clamp(points, -1e6, 1e6) * PANGO_SCALE); }
inline double fromPango(int units) { return units / double(PANGO_SCALE); }

// Takes `attr` into `list` over the bytes [start, end).
inline void insertAttr(PangoAttrList* list, PangoAttribute* attr, std::size_t start, std::size_t end) {
    attr->start_index = static_cast<guint>(start);
    attr->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attr);
}

}  // namespace uikit::pango_units
