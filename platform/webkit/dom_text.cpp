/*
 * Edits character data that is stored as UTF-8 but addressed by UTF-16 offsets. The editing
 * methods lead to replaceDataLengthData, which converts the offsets, changes the string and then
 * tells the document, so that it can adjust its ranges. splitText ends with the same call to
 * shorten the node it cut. Without a document, edits still work and nobody is told.
 */
#include "webkit/dom_text.h"

#include "webkit/dom_document.h"
#include "webkit/utf16.h"

namespace webkit {

std::size_t DOMCharacterData::length() const { return utf16Length(data_); }

void DOMCharacterData::setData(const std::string& data) { replaceDataLengthData(0, length(), data); }

std::string DOMCharacterData::substringDataLength(std::size_t offset, std::size_t count) const {
    return utf16Substring(data_, offset, count);
}

void DOMCharacterData::appendData(const std::string& data) { replaceDataLengthData(length(), 0, data); }

bool DOMCharacterData::insertDataData(std::size_t offset, const std::string& data) {
    return replaceDataLengthData(offset, 0, data);
}

bool DOMCharacterData::deleteDataLength(std::size_t offset, std::size_t count) {
    return replaceDataLengthData(offset, count, {});
}

bool DOMCharacterData::replaceDataLengthData(std::size_t offset, std::size_t count, const std::string& data) {
    const std::size_t len = length();
    if (offset > len) return false;
    // Comparing with the difference avoids adding offset and count, which could overflow: with
    // length 5 and offset 3, a count above 2 becomes 2.
    if (count > len - offset) count = len - offset;
    const std::size_t from = utf8IndexOfUtf16Offset(data_, offset);
    const std::size_t to = utf8IndexOfUtf16Offset(data_, offset + count);
    data_.replace(from, to - from, data);
    if (Ref<DOMDocument> doc = treeDocument()) doc->didReplaceData(this, offset, count, utf16Length(data));
    return true;
}

Ref<DOMText> DOMText::splitText(std::size_t offset) {
    const std::size_t len = length();
    if (offset > len) return nullptr;
    Ref<DOMDocument> doc = treeDocument();
    auto tail = objc::make<DOMText>(doc.get(), substringDataLength(offset, len - offset));
    if (DOMNode* parent = parentNode()) {
        parent->insertOne(tail, indexInParent() + 1);
        if (doc) doc->didSplitText(this, offset, tail.get());
    }
    // The cut comes last: the tail had to be copied from the full text, and the document hears of
    // the split before it hears of the removal.
    replaceDataLengthData(offset, len - offset, {});
    return tail;
}

Ref<DOMNode> DOMText::cloneSelf() const { return objc::make<DOMText>(treeDocument().get(), data()); }

Ref<DOMNode> DOMComment::cloneSelf() const { return objc::make<DOMComment>(treeDocument().get(), data()); }

Ref<DOMNode> DOMDocumentType::cloneSelf() const {
    return objc::make<DOMDocumentType>(treeDocument().get(), name_, publicId_, systemId_);
}

}  // namespace webkit
