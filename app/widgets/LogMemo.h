#pragma once
// The log panel's text box. It keeps fewer than MaxLines displayed lines before each message: when full,
// the oldest lines go, DropLines at a time, as many times as it takes (in one cut). Lines are counted as
// displayed, wrapped lines included.
//
// The text layout goes over the rest of a line without blanks for every displayed line it breaks off it, so
// such a line costs its length squared: megabytes took minutes. The box shows at most ShownBytes of a
// message: its beginning, a note of how many bytes it left out, and its end (the last line, where the error
// texts put the pattern in use). That keeps the box small enough to lay out whole on the main thread in some
// milliseconds, tens at worst, at every message, resize and change of font.
//
// The messages of a turn of the event loop go into the box in one edit, which ends when the view follows the
// newest of them on the next turn: the text is current when Add returns, and the view hears of the turn's change
// as of any edit and is painted once, however many messages came. A message's lines are laid out once to be
// counted; each block keeps its count for when an edit lets its layout go, so that a later count lays out only
// the blocks that are new or changed, or all of them after a change of width or font.

#include <QFont>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextOption>

#include <cstddef>
#include <string>

class TLogMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int MaxLines = 256;
    static constexpr int DropLines = 96;
    // Characters from which a cut sets the kept lines anew rather than removing the text before them.
    static constexpr int CompactFrom = 1 << 16;
    // Bytes of a message shown: any practical address whole. A box full of such messages of the worst shapes
    // (no blanks, Korean and Latin mixed, scripts shaped apart; a narrow or a wide box) lays out in tens of
    // milliseconds at most.
    static constexpr std::size_t ShownBytes = 2048;
    // Of those, the most a long message's end takes: its last line when that is no longer, else its last bytes.
    static constexpr std::size_t TailBytes = 512;

    explicit TLogMemo(QWidget* parent = nullptr);

    // Appends one message (code-page text; CR LF breaks lines); the view follows it on the next turn.
    void Add(const std::string& Msg);
    // Displayed lines, every block laid out; an empty last line does not count, so an empty box holds none.
    [[nodiscard]] int LineCount() const;
    // Shows messages up to `bytes` whole (tests of the line rules on long messages).
    void SetShownBytes(std::size_t bytes) { m_shownBytes = bytes; }

    // The text as the box shows it: line breaks as LF, control characters and invalid bytes as U+FFFD.
    [[nodiscard]] static QString DisplayText(const std::string& Msg);
    // What the box shows of a message longer than `shownBytes`: its beginning cut back to a whole character of
    // the code page, a note of how many bytes were left out, and its end (on a line of its own when it is the
    // whole last line), `shownBytes` in all.
    [[nodiscard]] static QString ShownText(const std::string& Msg, std::size_t shownBytes = ShownBytes);

    // What the layout of the lines depends on; the lines counted hold while it stays the same.
    struct TLayoutInputs {
        qreal Width = -1;
        QFont Font;
        QTextOption::WrapMode Wrap = QTextOption::NoWrap;
        qreal Tabs = 0;
        qreal Margin = 0;
        bool operator==(const TLayoutInputs&) const = default;
    };

private:
    void EndTurnEdit();
    void Follow();

    std::size_t m_shownBytes = ShownBytes;
    // Where the newest message's text begins; the caret goes back there.
    int m_followFrom = 0;
    bool m_followQueued = false;
    // The edit that holds this turn's messages, open from the first until the view follows; null between.
    QTextCursor m_turnEdit;
    // Characters dropped since the edit began.
    int m_turnDropped = 0;
    mutable TLayoutInputs m_countedUnder;
};
