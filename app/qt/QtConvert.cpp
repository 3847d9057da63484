#include "app/qt/QtConvert.h"

#include "platform/text/CodePage.h"

QString ToQString(std::string_view codePageText)
{
    const std::string utf8 = platform::CodePageToUtf8(codePageText);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text)
{
    return platform::Utf8ToCodePage(text.toStdString());
}
