#pragma once
// The log panel's text box. It keeps fewer than MaxLines displayed lines before each message: when full,
// the oldest lines go, DropLines at a time, as many times as it takes (in one cut). Lines are counted as
// displayed, wrapped lines included.

#include <QPlainTextEdit>

#include <string>

class TLogMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int MaxLines = 256;
    static constexpr int DropLines = 96;
    // Characters from which a cut sets the kept lines anew rather than removing the text before them.
    static constexpr int CompactFrom = 1 << 16;

    explicit TLogMemo(QWidget* parent = nullptr);

    // Appends one message (code-page text; CR LF breaks lines) and shows it.
    void Add(const std::string& Msg);
    // Displayed lines; an empty last line does not count, so an empty box holds none.
    [[nodiscard]] int LineCount() const;

    // The text as the box shows it: line breaks as LF, control characters and invalid bytes as U+FFFD.
    [[nodiscard]] static QString DisplayText(const std::string& Msg);

private:
    // Character position where displayed line `line` starts, or -1.
    [[nodiscard]] int LineStart(int line) const;
    void LayOutAll() const;
    [[nodiscard]] bool LastBlockTallerThanView() const;
};
