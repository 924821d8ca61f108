// The value transformers the inspector's bindings name: rich text between
// its RTF string and an editable text document, the last component of a
// path, zero tests, paths and file URLs, and counts above one or two.
// registerInspectorValueTransformers registers each under its name.
#pragma once

#include "platform/base/zuv_export.h"

#include "platform/gui/ZUVBindings.h"

#include <QTextDocumentFragment>

#include <string>

class QTextDocument;

// RTF (UTF-8) into the document, replacing its text; false, leaving it empty, when the bytes are no RTF.
ZUV_EXPORT bool textDocumentFromRTF(const std::string &rtf, QTextDocument &document);
// The whole document as RTF; "" for an empty document.
ZUV_EXPORT std::string rtfFromTextDocument(const QTextDocument &document);

// Forward: an RTF string to a text fragment; reverse: a fragment to its RTF string.
class ZUV_EXPORT RFTValueTransformer : public zuv::gui::ValueTransformer {
  public:
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

class ZUV_EXPORT LastPathComponentTransformer : public zuv::gui::ValueTransformer {
  public:
    QVariant transformedValue(const QVariant &value) const override;
};

class ZUV_EXPORT ValueIsZero : public zuv::gui::ValueTransformer {
  public:
    QVariant transformedValue(const QVariant &value) const override;
};

// A path gives a file URL, a URL its path, nothing nothing.
class ZUV_EXPORT StringToURL : public zuv::gui::ValueTransformer {
  public:
    bool allowsReverseTransformation() const override { return true; }
    QVariant transformedValue(const QVariant &value) const override;
    QVariant reverseTransformedValue(const QVariant &value) const override;
};

// True when the value's count (a list's, a map's or a string list's) is above the limit; nothing without a count.
class ZUV_EXPORT CountGreaterThan : public zuv::gui::ValueTransformer {
  public:
    explicit CountGreaterThan(int limit) : limit_(limit) {}
    QVariant transformedValue(const QVariant &value) const override;

  private:
    int limit_;
};
class ZUV_EXPORT CountGreaterThanOne : public CountGreaterThan {
  public:
    CountGreaterThanOne() : CountGreaterThan(1) {}
};
class ZUV_EXPORT CountGreaterThanTwo : public CountGreaterThan {
  public:
    CountGreaterThanTwo() : CountGreaterThan(2) {}
};

ZUV_EXPORT void registerInspectorValueTransformers();
