#pragma once
// Conversions at the widget boundary: code-page byte strings and $00BBGGRR colours to Qt's types and back.

#include "queue/UConfig.h"

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

class QLineEdit;

// Invalid byte sequences become U+FFFD.
QString ToQString(std::string_view codePageText);
// Characters the code page lacks become "?".
std::string FromQString(const QString& text);

// A line that shows a stored code-page text. The bytes stay with the line and come back unchanged as long as the
// line holds the text it was given: a stored value that is not valid in the code page (written under another
// one) survives a dialog that did not change it. Only a changed text is converted from Qt's.
void SetCodePageText(QLineEdit& Edit, std::string_view CodePageText);
[[nodiscard]] std::string CodePageText(const QLineEdit& Edit);

inline QColor ToQColor(TColor c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
inline TColor FromQColor(const QColor& c)
{
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}
