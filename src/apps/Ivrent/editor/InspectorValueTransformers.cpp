/*
 * Converts values between the forms the model keeps and the forms the inspector's controls show.
 * Rich text passes run by run through charFormat on the way into a QTextDocument and through
 * textAttributes on the way out, and RFTValueTransformer wraps both directions around a temporary
 * document. The other transformers are stateless or hold one fixed limit.
 * registerInspectorValueTransformers makes a shared instance of each available under its name.
 */
#include "apps/Ivrent/editor/InspectorValueTransformers.h"

#include "platform/text/ZUVRTF.h"
#include "platform/text/ZUVTextFonts.h"

#include <QFileInfo>
#include <QFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace {

QColor qColor(const zuv::Color &c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }
zuv::Color color(const QColor &c) { return zuv::Color::rgb(float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())); }

// Sets a property only when the attribute is present, because textAttributes later asks the format
// which properties it has.
QTextCharFormat charFormat(const zuv::text::TextAttributes &attributes) {
    QTextCharFormat format;
    if (attributes.font) {
        // When no face is found for the name, just the family is left out; the name and the size
        // are still stored.
        if (const auto face = zuv::text::faceForName(attributes.font->postScriptName))
            format.setFontFamilies({QString::fromStdString(face->family)});
        // A family does not tell which of its faces was meant, so the exact PostScript name
        // travels along in a user property, and textAttributes reads it back from there.
        format.setProperty(QTextFormat::UserProperty, QString::fromStdString(attributes.font->postScriptName));
        format.setFontPointSize(attributes.font->size);
    }
    if (attributes.foregroundColor) format.setForeground(qColor(*attributes.foregroundColor));
    // Any non-zero style becomes a plain underline, and textAttributes writes that back as the
    // single style.
    if (attributes.underlineStyle && *attributes.underlineStyle) format.setFontUnderline(true);
    if (attributes.strikethroughStyle && *attributes.strikethroughStyle) format.setFontStrikeOut(true);
    return format;
}

// A run without a font of its own is in the document's default font.
zuv::text::TextAttributes textAttributes(const QTextCharFormat &format, const QString &defaultFamily) {
    zuv::text::TextAttributes attributes;
    const QString postScript = format.property(QTextFormat::UserProperty).toString();
    if (!postScript.isEmpty() || format.hasProperty(QTextFormat::FontPointSize)) {
        zuv::text::Font font;
        font.postScriptName = postScript.toStdString();
        // A run with a size but no stored name takes its first family, or else the document's
        // default, and resolves that to a PostScript name.
        if (font.postScriptName.empty()) {
            const QStringList families = format.fontFamilies().toStringList();
            zuv::text::resolveFont((families.isEmpty() ? defaultFamily : families.front()).toStdString(),
                                   &font.postScriptName);
        }
        if (format.hasProperty(QTextFormat::FontPointSize)) font.size = format.fontPointSize();
        attributes.font = font;
    }
    if (format.hasProperty(QTextFormat::ForegroundBrush)) attributes.foregroundColor = color(format.foreground().color());
    if (format.fontUnderline()) attributes.underlineStyle = zuv::text::kUnderlineStyleSingle;
    if (format.fontStrikeOut()) attributes.strikethroughStyle = zuv::text::kUnderlineStyleSingle;
    return attributes;
}

} // namespace

bool textDocumentFromRTF(const std::string &rtf, QTextDocument &document) {
    // Cleared before parsing, so that a failed read leaves an empty document and not the old text.
    document.clear();
    const std::optional<zuv::text::AttributedString> text = zuv::text::readRTF(rtf);
    if (!text) return false;
    QTextCursor cursor(&document);
    for (const auto &run : text->runs()) {
        // Locations and lengths count UTF-16 units, so a character outside the basic plane counts
        // as two.
        const std::u16string part = text->string().substr(run.location, run.length);
        QString chunk = QString::fromUtf16(part.data(), qsizetype(part.size()));
        // Each line feed starts a new block, and rtfFromTextDocument turns block borders back into
        // line feeds: "a\nb" becomes two blocks and returns as "a\nb".
        chunk.replace(QChar('\n'), QChar::ParagraphSeparator);
        cursor.insertText(chunk, charFormat(run.attributes));
    }
    return true;
}

std::string rtfFromTextDocument(const QTextDocument &document) {
    zuv::text::AttributedString text;
    const QString family = document.defaultFont().family();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes before each block but the first, so three blocks give two breaks and no
        // trailing one.
        if (block != document.begin()) text.append(u"\n", textAttributes(block.charFormat(), family));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QString part = fragment.text();
            text.append(std::u16string_view(reinterpret_cast<const char16_t *>(part.utf16()), size_t(part.size())),
                        textAttributes(fragment.charFormat(), family));
        }
    }
    // A document with one empty block appends nothing above and gives "" instead of RTF without
    // text.
    if (text.empty()) return "";
    return zuv::text::writeRTF(text);
}

// The result of the read needs no check: text that is no RTF leaves the document empty and so
// gives an empty fragment. The fragment holds its own copy of the content and outlives the local
// document.
QVariant RFTValueTransformer::transformedValue(const QVariant &value) const {
    QTextDocument document;
    textDocumentFromRTF(value.toString().toStdString(), document);
    return QVariant::fromValue(QTextDocumentFragment(&document));
}

QVariant RFTValueTransformer::reverseTransformedValue(const QVariant &value) const {
    QTextDocument document;
    QTextCursor(&document).insertFragment(value.value<QTextDocumentFragment>());
    return QString::fromStdString(rtfFromTextDocument(document));
}

QVariant LastPathComponentTransformer::transformedValue(const QVariant &value) const {
    if (!value.isValid()) return {};
    // Trailing slashes are cut because QFileInfo gives an empty name for a path that ends in one:
    // "/a/b/" becomes "/a/b" and then "b". The length test keeps the root as "/", which is
    // returned as it is.
    QString path = value.toString();
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path == "/" ? path : QFileInfo(path).fileName();
}

// A missing value or a text that is no number converts to 0 and so counts as zero.
QVariant ValueIsZero::transformedValue(const QVariant &value) const { return value.toLongLong() == 0; }

QVariant StringToURL::transformedValue(const QVariant &value) const {
    if (!value.isValid() || value.toString().isEmpty()) return {};
    return QUrl::fromLocalFile(value.toString());
}

QVariant StringToURL::reverseTransformedValue(const QVariant &value) const {
    if (!value.isValid()) return {};
    const QUrl url = value.toUrl();
    // A URL with another scheme gives its path part, and an empty URL gives nothing.
    return url.isEmpty() ? QVariant() : QVariant(url.isLocalFile() ? url.toLocalFile() : url.path());
}

QVariant CountGreaterThan::transformedValue(const QVariant &value) const {
    // -1 marks a value without a count, which keeps it apart from an empty list: with limit 1 an
    // empty list gives false, a list of two gives true and a number gives nothing.
    qsizetype count = -1;
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) count = value.toList().size();
    if (value.typeId() == QMetaType::QVariantMap) count = value.toMap().size();
    if (value.typeId() == QMetaType::QStringList) count = value.toStringList().size();
    if (count < 0) return {};
    return count > limit_;
}

void registerInspectorValueTransformers() {
    using zuv::gui::ValueTransformer;
    ValueTransformer::setValueTransformer(std::make_shared<RFTValueTransformer>(), "RFTValueTransformer");
    ValueTransformer::setValueTransformer(std::make_shared<LastPathComponentTransformer>(), "LastPathComponentTransformer");
    ValueTransformer::setValueTransformer(std::make_shared<ValueIsZero>(), "ValueIsZero");
    ValueTransformer::setValueTransformer(std::make_shared<StringToURL>(), "StringToURL");
    ValueTransformer::setValueTransformer(std::make_shared<CountGreaterThanOne>(), "CountGreaterThanOne");
    ValueTransformer::setValueTransformer(std::make_shared<CountGreaterThanTwo>(), "CountGreaterThanTwo");
}
