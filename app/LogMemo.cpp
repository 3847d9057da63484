#include "app/LogMemo.h"

#include "app/QtConvert.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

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
    while (LineCount() >= MaxLines) {
        const int cut = LineStart(DropLines);
        if (cut <= 0)
            break;
        QTextCursor head(document());
        head.setPosition(cut, QTextCursor::KeepAnchor);
        head.removeSelectedText();
    }

    QString text = DisplayText(Msg);
    if (LineCount() > 0)
        text.prepend(QLatin1Char('\n'));
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const int start = end.position();
    end.insertText(text);

    // Show the end of the new message, then make sure its first line is in view too.
    QTextCursor caret(document());
    caret.movePosition(QTextCursor::End);
    setTextCursor(caret);
    ensureCursorVisible();
    caret.setPosition(start);
    setTextCursor(caret);
    ensureCursorVisible();
}
