/*
 * Converts code-page byte strings to and from QString through UTF-8. It also keeps a line edit's
 * original bytes in two dynamic properties, so they come back unchanged unless the shown text was
 * edited.
 */
#include "app/qt/QtConvert.h"

#include "platform/text/CodePage.h"

#include <QByteArray>
#include <QLineEdit>
#include <QVariant>

namespace {

// Dynamic property names: the bytes as given, and the text the line held just after they were set.
constexpr const char* StoredBytes = "codePageBytes";
constexpr const char* ShownText = "codePageShown";

} // namespace

QString ToQString(std::string_view codePageText)
{
    const std::string utf8 = platform::CodePageToUtf8(codePageText);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    return platform::Utf8ToCodePage(text.toStdString());
}

void SetCodePageText(QLineEdit& Edit, std::string_view CodePageText)
{
    Edit.setText(ToQString(CodePageText));
    Edit.setProperty(StoredBytes, QByteArray(CodePageText.data(), static_cast<qsizetype>(CodePageText.size())));
    // What the line holds may differ from what it was given (a line keeps at most 32767 characters).
    Edit.setProperty(ShownText, Edit.text());
}

std::string CodePageText(const QLineEdit& Edit)
{
    const QVariant shown = Edit.property(ShownText);
    // When the property is unset or the text was edited, the current text is converted instead.
    if (shown.isValid() && shown.toString() == Edit.text())
        return Edit.property(StoredBytes).toByteArray().toStdString();
    return FromQString(Edit.text());
}
