#include "app/widgets/LogMemo.h"

#include "app/qt/QtConvert.h"
#include "platform/text/CodePage.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// The rule on the box's document.
class TLogRule {
public:
    TLogRule(QTextDocument& doc, TLogMemo::TLayoutInputs& countedUnder)
        : m_doc(doc)
        , m_countedUnder(countedUnder)
    {
    }

    // Counts the displayed lines. A block laid out shows the lines of its layout. An edit lets the layout of the
    // blocks it touched go, most of them unchanged: such a block shows the lines it was last counted with, which
    // its user state keeps, unless what the layout depends on has changed since. Any other block is laid out, and
    // with `layOutAll` every block is.
    [[nodiscard]] int LineCount(bool layOutAll = false) const
    {
        const TLogMemo::TLayoutInputs now = Inputs();
        if (!(now == m_countedUnder)) {
            for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next())
                block.setUserState(-1);
            m_countedUnder = now;
        }
        int lines = 0;
        QTextBlock last;
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
            const int count = layOutAll ? LaidOut(block)->lineCount() : Lines(block);
            if (block.userState() != count)
                block.setUserState(count);
            lines += count;
            last = block;
        }
        if (last.isValid() && last.length() <= 1)
            lines -= Lines(last);
        return lines;
    }

    // Character position where displayed line `line` starts, or -1. LineCount() ran last.
    [[nodiscard]] int LineStart(int line) const
    {
        int first = 0;
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
            const int count = Lines(block);
            if (line < first + count) {
                const QTextLayout* laidOut = LaidOut(block);
                return line - first < laidOut->lineCount()
                    ? block.position() + laidOut->lineAt(line - first).textStart()
                    : -1;
            }
            first += count;
        }
        return -1;
    }

    // Where the text to drop ends for a box of `lines` displayed lines, 0 when nothing goes. The surplus goes in
    // one cut where dropping DropLines at a time would stop: the lines after a cut at the start of a displayed
    // line wrap as before, so each drop would lower the count by exactly DropLines; one cut spares a layout of
    // the rest of a long message for every drop.
    [[nodiscard]] int CutFor(int lines) const
    {
        if (lines < TLogMemo::MaxLines)
            return 0;
        return std::max(0, LineStart(((lines - TLogMemo::MaxLines) / TLogMemo::DropLines + 1) * TLogMemo::DropLines));
    }

    void Drop(int cut)
    {
        // A cut inside a message leaves its first block with other text: laid out anew at the next count.
        const bool insideBlock = m_doc.findBlock(cut).position() != cut;
        // Inside an edit block the cursor does not work out its x position, which takes a pass over every
        // character of a long line.
        QTextCursor head(&m_doc);
        head.beginEditBlock();
        if (cut < TLogMemo::CompactFrom) {
            head.setPosition(cut, QTextCursor::KeepAnchor);
            head.removeSelectedText();
            head.endEditBlock();
        } else {
            // The document would keep a long text it let go in its store, megabytes for good; the lines kept are
            // set anew instead, which frees it.
            head.setPosition(cut);
            head.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            const QString kept = head.selectedText();
            head.endEditBlock();
            m_doc.setPlainText(kept);
        }
        if (insideBlock)
            Forget(m_doc.begin());
    }

    // Appends the message's text; returns where that text begins.
    int Append(const QString& message)
    {
        QString text = message;
        // Only a box with nothing but its one empty line counts no line.
        const bool empty = m_doc.characterCount() <= 1;
        if (!empty)
            text.prepend(QLatin1Char('\n'));
        // Again no x position for a cursor that is only placed, at the end of what may be a long line; and placed,
        // not moved there, it lays out no line on its way.
        QTextCursor end(&m_doc);
        end.beginEditBlock();
        const int start = m_doc.characterCount() - 1;
        end.setPosition(start);
        end.insertText(text);
        end.endEditBlock();
        // The message went into the box's one block, which may have been laid out and counted empty.
        if (empty)
            Forget(m_doc.begin());
        return start;
    }

private:
    TLogMemo::TLayoutInputs Inputs() const
    {
        TLogMemo::TLayoutInputs in;
        // The width the layout breaks lines at, as a line it laid out tells.
        QTextBlock probe = m_doc.lastBlock();
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next())
            if (block.layout()->lineCount() > 0) {
                probe = block;
                break;
            }
        in.Width = LaidOut(probe)->lineAt(0).width();
        in.Font = m_doc.defaultFont();
        const QTextOption option = m_doc.defaultTextOption();
        in.Wrap = option.wrapMode();
        in.Tabs = option.tabStopDistance();
        in.Margin = m_doc.documentMargin();
        return in;
    }

    // The block's layout, laid out if it is not.
    const QTextLayout* LaidOut(const QTextBlock& block) const
    {
        const QTextLayout* laidOut = block.layout();
        if (laidOut->lineCount() == 0)
            m_doc.documentLayout()->blockBoundingRect(block);
        return laidOut;
    }

    int Lines(const QTextBlock& block) const
    {
        const int laid = block.layout()->lineCount();
        if (laid > 0)
            return laid;
        return block.userState() >= 0 ? block.userState() : LaidOut(block)->lineCount();
    }

    // For a block whose text changed: its lines counted no longer hold, nor does its layout inside an edit, where
    // the layout has not heard of the change yet.
    static void Forget(QTextBlock block)
    {
        block.layout()->clearLayout();
        block.setUserState(-1);
    }

    QTextDocument& m_doc;
    TLogMemo::TLayoutInputs& m_countedUnder;
};

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Thousands grouped as Korean writes them: 12,345,678.
QString Grouped(std::size_t n)
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(static_cast<qulonglong>(n));
}

} // namespace

TLogMemo::TLogMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // No undo record: the log would otherwise keep every message it ever dropped.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::ClickFocus);
}

QString TLogMemo::DisplayText(const std::string& Msg)
{
    const QString text = ToQString(Msg);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\r') {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (u == u'\n' || u == u'\t') {
            out += text[i];
        } else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0xFDD0 || u == 0xFDD1) {
            // Control characters, and the two the text document takes for frame marks.
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += text[i];
        }
    }
    return out;
}

QString TLogMemo::ShownText(const std::string& Msg, std::size_t shownBytes)
{
    if (Msg.size() <= shownBytes)
        return DisplayText(Msg);
    // The end: the last line when it is short, else the message's last bytes. Only the last tailMax bytes
    // are looked at, so the work is the same for any length.
    const std::size_t tailMax = std::min(TailBytes, shownBytes / 2);
    const std::size_t window = Msg.size() - tailMax;
    std::size_t end = Msg.size();
    while (end > window && IsLineBreak(Msg[end - 1]))
        --end;
    std::size_t tail = std::string::npos;
    for (std::size_t p = end; p > 0 && p >= window; --p)
        if (IsLineBreak(Msg[p - 1]) && p < end) {
            tail = p;
            break;
        }
    const bool wholeLine = tail != std::string::npos;
    if (!wholeLine)
        tail = platform::CharacterStartFrom(Msg, window);

    // The beginning takes the rest of the bytes shown, cut back to the start of the character the cut falls
    // in; invalid bytes are characters of their own, so no more than a character's length back.
    std::size_t cut = shownBytes - (Msg.size() - tail);
    for (int back = 0; back < 3 && cut > 0 && platform::IsTrailByteAt(Msg.data(), Msg.data() + cut); ++back)
        --cut;
    QString shown = DisplayText(Msg.substr(0, cut)) + QStringLiteral("… (%1바이트 생략)").arg(Grouped(tail - cut));
    // A double-byte end that is all lead bytes has no character start that can be told: then none is shown.
    if (tail < Msg.size())
        shown += (wholeLine ? QStringLiteral("\n") : QStringLiteral(" …")) + DisplayText(Msg.substr(tail));
    return shown;
}

int TLogMemo::LineCount() const
{
    return TLogRule(*document(), m_countedUnder).LineCount(true);
}

void TLogMemo::Add(const std::string& Msg)
{
    const QString text = ShownText(Msg, m_shownBytes);
    TLogRule rule(*document(), m_countedUnder);
    const int cut = rule.CutFor(rule.LineCount());
    if (cut > 0) {
        // Setting the kept lines anew lays every one of them out again whatever the edit.
        if (cut >= CompactFrom)
            EndTurnEdit();
        rule.Drop(cut);
        // The document keeps the text dropped inside an edit in its store until the edit ends: a long turn ends
        // it whenever that comes to CompactFrom characters.
        m_turnDropped += cut;
        if (m_turnDropped >= CompactFrom)
            EndTurnEdit();
    }
    // The messages of a turn go into the box in one edit, which ends when the view follows: the text is current at
    // once, and the view hears of the whole turn's change then, as of any edit. A cut before the turn's first
    // message is an edit of its own: the layout then lets go of the lines near it only, not of the whole box.
    if (m_turnEdit.isNull()) {
        m_turnEdit = QTextCursor(document());
        m_turnEdit.beginEditBlock();
    }
    m_followFrom = rule.Append(text);
    if (m_followQueued)
        return;
    m_followQueued = true;
    // Nothing is painted until the view follows: the messages of a turn are painted once, after it, however
    // often the text edit asks for a paint meanwhile. Updates enabled again paint the whole view.
    viewport()->setUpdatesEnabled(false);
    // Main thread, a later turn: once for all the messages of this one.
    QMetaObject::invokeMethod(
        this, [this] { Follow(); }, Qt::QueuedConnection);
}

void TLogMemo::EndTurnEdit()
{
    m_turnDropped = 0;
    if (m_turnEdit.isNull())
        return;
    m_turnEdit.endEditBlock();
    m_turnEdit = QTextCursor();
}

void TLogMemo::Follow()
{
    m_followQueued = false;
    EndTurnEdit();
    viewport()->setUpdatesEnabled(true);
    // Show the end of the newest message, then make sure its first line is in view too: a message taller than
    // the view shows from its start. Another hand may have shortened the text meanwhile.
    QTextCursor caret(document());
    caret.movePosition(QTextCursor::End);
    setTextCursor(caret);
    ensureCursorVisible();
    caret.setPosition(std::min(m_followFrom, caret.position()));
    setTextCursor(caret);
    ensureCursorVisible();
}
