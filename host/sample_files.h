#pragma once
// Small real files of the kinds the stand-in's mailbox and a fresh device
// carry: a PDF and a JPEG that the toolkit and other programs can open.
#include <string>

namespace host {

const std::string& samplePDF();
// A flat colour image encoded by the toolkit.
const std::string& sampleJPEG();

}  // namespace host
