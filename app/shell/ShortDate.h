#pragma once
// The runtime's short date as the update check writes and reads it: "yy/mm/dd", the "/" standing for the
// user's date separator.

#include <QDate>

#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string DateToStr(const QDate& Date);
// Throws EConvertError with the runtime's message when the text is no date in that form. A two-digit year
// lies within fifty years of the current one.
QDate StrToDate(const std::string& Text);
