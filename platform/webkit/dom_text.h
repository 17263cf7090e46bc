#pragma once
// Character data (text and comments) and the document type node.
#include <string>

#include "webkit/dom_node.h"

namespace webkit {

class DOMCharacterData : public DOMNode {
public:
    const std::string& data() const { return data_; }
    void setData(const std::string& data);
    // In UTF-16 code units, like every offset into character data.
    std::size_t length() const;
    std::string substringDataLength(std::size_t offset, std::size_t count) const;
    void appendData(const std::string& data);
    // These answer false, changing nothing, when the offset is past the end.
    bool insertDataData(std::size_t offset, const std::string& data);
    bool deleteDataLength(std::size_t offset, std::size_t count);
    bool replaceDataLengthData(std::size_t offset, std::size_t count, const std::string& data);

    std::string textContent() const override { return data_; }
    void setTextContent(const std::string& text) override { setData(text); }
    std::size_t nodeLength() const override { return length(); }

protected:
    DOMCharacterData(DOMDocument* document, std::string data) : DOMNode(document), data_(std::move(data)) {}

private:
    std::string data_;  // UTF-8
};

class DOMText : public DOMCharacterData {
public:
    DOMText(DOMDocument* document, std::string data) : DOMCharacterData(document, std::move(data)) {}
    unsigned short nodeType() const override { return TEXT_NODE; }
    std::string nodeName() const override { return "#text"; }
    // Cuts the text at the offset; the rest becomes a new text node that
    // follows this one. Nil when the offset is past the end.
    Ref<DOMText> splitText(std::size_t offset);

protected:
    Ref<DOMNode> cloneSelf() const override;
};

class DOMComment : public DOMCharacterData {
public:
    DOMComment(DOMDocument* document, std::string data) : DOMCharacterData(document, std::move(data)) {}
    unsigned short nodeType() const override { return COMMENT_NODE; }
    std::string nodeName() const override { return "#comment"; }

protected:
    Ref<DOMNode> cloneSelf() const override;
};

class DOMDocumentType : public DOMNode {
public:
    DOMDocumentType(DOMDocument* document, std::string name, std::string publicId, std::string systemId)
        : DOMNode(document), name_(std::move(name)), publicId_(std::move(publicId)), systemId_(std::move(systemId)) {}
    unsigned short nodeType() const override { return DOCUMENT_TYPE_NODE; }
    std::string nodeName() const override { return name_; }
    const std::string& name() const { return name_; }
    const std::string& publicId() const { return publicId_; }
    const std::string& systemId() const { return systemId_; }
    std::string textContent() const override { return {}; }
    void setTextContent(const std::string&) override {}
    std::size_t nodeLength() const override { return 0; }

protected:
    Ref<DOMNode> cloneSelf() const override;

private:
    std::string name_, publicId_, systemId_;
};

}  // namespace webkit
