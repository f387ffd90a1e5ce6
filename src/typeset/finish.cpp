#include "typeset/finish.hpp"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace kelvarinth::typeset {

std::string FinishPDF(const std::string& pdf, const Document& document) {
  try {
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("document", pdf.data(), pdf.size());
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    if (!document.title.empty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(document.title));
    q.getTrailer().replaceKey("/Info", q.makeIndirectObject(info));
    if (!document.lang.empty()) q.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(document.lang));
    if (document.outline) q.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    QPDFWriter writer(q);
    writer.setOutputMemory();
    writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    throw WriteError(e.what());
  }
}

}  // namespace kelvarinth::typeset
