#include "app/LogMemo.h"

#include "app/QtConvert.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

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

void TLogMemo::LayOutAll() const
{
    // The document lays blocks out lazily (only what is painted); counting needs them all.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        if (block.layout()->lineCount() == 0)
            layout->blockBoundingRect(block);
}

int TLogMemo::LineCount() const
{
    LayOutAll();
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    const QTextBlock last = document()->lastBlock();
    if (last.length() <= 1)
        lines -= last.layout()->lineCount();
    return lines;
}

int TLogMemo::LineStart(int line) const
{
    LayOutAll();
    int first = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int count = block.layout()->lineCount();
        if (line < first + count)
            return block.position() + block.layout()->lineAt(line - first).textStart();
        first += count;
    }
    return -1;
}

void TLogMemo::Add(const std::string& Msg)
{
    // The surplus goes in one cut where dropping DropLines at a time would stop. The lines after a cut at the
    // start of a displayed line wrap as before, so each drop would lower the count by exactly DropLines; one
    // cut spares a layout of the rest of a long message for every drop.
    const int lines = LineCount();
    if (lines >= MaxLines) {
        const int cut = LineStart(((lines - MaxLines) / DropLines + 1) * DropLines);
        if (cut > 0) {
            // Inside an edit block the cursor does not work out its x position, which takes a pass over
            // every character of a long line.
            QTextCursor head(document());
            head.beginEditBlock();
            if (cut < CompactFrom) {
                head.setPosition(cut, QTextCursor::KeepAnchor);
                head.removeSelectedText();
                head.endEditBlock();
            } else {
                // The document would keep a long text it let go in its store, megabytes for good; the lines
                // kept are set anew instead, which frees it.
                head.setPosition(cut);
                head.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                const QString kept = head.selectedText();
                head.endEditBlock();
                document()->setPlainText(kept);
            }
        }
    }

    QString text = DisplayText(Msg);
    // Only a box with nothing but its one empty line counts no line.
    if (document()->characterCount() > 1)
        text.prepend(QLatin1Char('\n'));
    // Again no x position for the cursors that are only placed, at the end of what may be a long line.
    QTextCursor end(document());
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    const int start = end.position();
    end.insertText(text);
    end.endEditBlock();
    auto place = [this](QTextCursor::MoveOperation to, int at) {
        QTextCursor caret(document());
        caret.beginEditBlock();
        if (at < 0)
            caret.movePosition(to);
        else
            caret.setPosition(at);
        caret.endEditBlock();
        return caret;
    };

    // Show the end of the new message, then make sure its first line is in view too. When the last line
    // alone is taller than the view, the end shown is the bottom of the text, and the first line then comes
    // to the top whatever showed before: scrolling to the bottom does that without the caret, whose place at
    // the end of a long line takes a pass over every character of it.
    if (LastBlockTallerThanView()) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else {
        setTextCursor(place(QTextCursor::End, -1));
        ensureCursorVisible();
    }
    setTextCursor(place(QTextCursor::NoMove, start));
    ensureCursorVisible();
}

bool TLogMemo::LastBlockTallerThanView() const
{
    const QTextLayout* layout = document()->lastBlock().layout();
    if (!layout || layout->lineCount() == 0)
        return false;
    const qreal lineHeight = std::max<qreal>(1, layout->lineAt(0).height());
    // Twice the view, so that a line more or less at either edge cannot matter.
    return layout->lineCount() > 2 * (viewport()->height() / lineHeight) + 2;
}
