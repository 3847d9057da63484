#include "app/widgets/LogMemo.h"

#include "app/qt/QtConvert.h"
#include "platform/dispatch/Dispatcher.h"
#include "platform/text/CodePage.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

// What decides where the box's lines break.
struct TLogMemo::TLayoutParams {
    QFont Font;
    QTextOption Option;
    // The width given to every line: the view's less the margins, as the box's own layout had it.
    qreal LineWidth = 0;

    bool operator==(const TLayoutParams& o) const
    {
        const QTextOption& a = Option;
        const QTextOption& b = o.Option;
        return Font == o.Font && LineWidth == o.LineWidth && a.alignment() == b.alignment()
            && a.wrapMode() == b.wrapMode() && a.flags() == b.flags() && a.tabStopDistance() == b.tabStopDistance()
            && a.textDirection() == b.textDirection() && a.useDesignMetrics() == b.useDesignMetrics()
            && a.tabs() == b.tabs();
    }
};

// One run of the worker: the box's text when it started and the messages since, in order.
struct TLogMemo::TJob {
    // Set before the worker starts; read-only afterwards.
    TLayoutParams Params;
    QString Base; // raw: blocks apart by U+2029
    // Main thread only: cleared when the box goes.
    TLogMemo* Box = nullptr;
    // Worker and main thread, under Mutex.
    std::mutex Mutex;
    std::deque<std::string> Messages; // the worker reads those it has taken in place: a deque keeps them put
    std::size_t Taken = 0; // any after those came too late for the worker: the main thread sees to them
    bool Abandoned = false; // the box has gone: nothing is posted to it
    // Stale or abandoned: the worker stops at the next block or message.
    std::atomic<bool> Stop { false };
};

struct TLogMemo::TLaidOut {
    QString Text; // raw
    int Start = 0; // where the last message's text begins: the caret goes back there
    bool Stopped = false;
};

namespace {

// The rule on a document whose blocks `layOut` lays out as the box does.
class TLogRule {
public:
    using TLayOut = std::function<void(const QTextBlock&)>;

    TLogRule(QTextDocument& doc, TLayOut layOut, const std::atomic<bool>* stop = nullptr)
        : m_doc(doc)
        , m_layOut(std::move(layOut))
        , m_stop(stop)
    {
    }

    [[nodiscard]] int LineCount() const
    {
        LayOutAll();
        int lines = 0;
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next())
            lines += block.layout()->lineCount();
        const QTextBlock last = m_doc.lastBlock();
        if (last.length() <= 1)
            lines -= last.layout()->lineCount();
        return lines;
    }

    // Character position where displayed line `line` starts, or -1.
    [[nodiscard]] int LineStart(int line) const
    {
        LayOutAll();
        int first = 0;
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
            const int count = block.layout()->lineCount();
            if (line < first + count)
                return block.position() + block.layout()->lineAt(line - first).textStart();
            first += count;
        }
        return -1;
    }

    // Drops what the rule drops, then appends the message's text; returns where that text begins.
    int Append(const QString& message)
    {
        // The surplus goes in one cut where dropping DropLines at a time would stop. The lines after a cut at
        // the start of a displayed line wrap as before, so each drop would lower the count by exactly
        // DropLines; one cut spares a layout of the rest of a long message for every drop.
        const int lines = LineCount();
        if (lines >= TLogMemo::MaxLines) {
            const int cut = LineStart(((lines - TLogMemo::MaxLines) / TLogMemo::DropLines + 1) * TLogMemo::DropLines);
            if (cut > 0) {
                // Inside an edit block the cursor does not work out its x position, which takes a pass over
                // every character of a long line.
                QTextCursor head(&m_doc);
                head.beginEditBlock();
                if (cut < TLogMemo::CompactFrom) {
                    head.setPosition(cut, QTextCursor::KeepAnchor);
                    head.removeSelectedText();
                    head.endEditBlock();
                } else {
                    // The document would keep a long text it let go in its store, megabytes for good; the
                    // lines kept are set anew instead, which frees it.
                    head.setPosition(cut);
                    head.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                    const QString kept = head.selectedText();
                    head.endEditBlock();
                    m_doc.setPlainText(kept);
                }
            }
        }

        QString text = message;
        // Only a box with nothing but its one empty line counts no line.
        if (m_doc.characterCount() > 1)
            text.prepend(QLatin1Char('\n'));
        // Again no x position for a cursor that is only placed, at the end of what may be a long line.
        QTextCursor end(&m_doc);
        end.beginEditBlock();
        end.movePosition(QTextCursor::End);
        const int start = end.position();
        end.insertText(text);
        end.endEditBlock();
        return start;
    }

private:
    void LayOutAll() const
    {
        // Blocks are laid out lazily (only what is painted); counting needs them all.
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
            if (m_stop && m_stop->load())
                return;
            if (block.layout()->lineCount() == 0)
                m_layOut(block);
        }
    }

    QTextDocument& m_doc;
    TLayOut m_layOut;
    const std::atomic<bool>* m_stop;
};

TLogRule RuleOf(QTextDocument& doc)
{
    return TLogRule(
        doc, [layout = doc.documentLayout()](const QTextBlock& block) { layout->blockBoundingRect(block); });
}

// A block laid out as the box's own layout lays out each of its blocks.
void LayOutAsTheBox(const QTextBlock& block, const QTextOption& option, qreal lineWidth)
{
    QTextLayout* layout = block.layout();
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
    }
    layout->endLayout();
}

// The worker's document lays nothing out by itself: its blocks are laid out as the box's, on demand. It only
// lets go of the layout of the blocks a change touches, as the box's layout does.
class TLayOutOnDemand final : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override { }
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        const QTextBlock last = document()->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
        for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
            block.clearLayout();
            if (block == last)
                break;
        }
    }
};

// Characters of blocks that are not laid out.
qsizetype NotLaidOut(const QTextDocument& doc)
{
    qsizetype count = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.layout()->lineCount() == 0)
            count += block.length();
    return count;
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
    // The box changes only through Add while a job is pending; any other change makes its text stale.
    m_contentsWatch = connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (m_job) {
            m_changedMeanwhile = true;
            m_job->Stop = true;
        }
    });
}

TLogMemo::~TLogMemo()
{
    disconnect(m_contentsWatch);
    if (m_job) {
        // The worker is not waited for: it ends after the block it is laying out, and posts nothing.
        m_job->Box = nullptr;
        const std::lock_guard lock(m_job->Mutex);
        m_job->Abandoned = true;
        m_job->Stop = true;
    }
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

int TLogMemo::LineCount() const
{
    return RuleOf(*document()).LineCount();
}

bool TLogMemo::Pending() const
{
    return m_job != nullptr;
}

void TLogMemo::Add(const std::string& Msg)
{
    if (m_job) {
        const std::lock_guard lock(m_job->Mutex);
        m_job->Messages.push_back(Msg);
        return;
    }
    if (Msg.size() >= m_layOutAsideFrom || static_cast<std::size_t>(NotLaidOut(*document())) >= m_layOutAsideFrom) {
        StartJob({ Msg });
        return;
    }
    ShowFrom(RuleOf(*document()).Append(DisplayText(Msg)));
}

TLogMemo::TLayoutParams TLogMemo::Params() const
{
    // The width the box's layout gives its lines is read off a line it has laid out: the view's own width
    // differs from it before the box is first shown. Any block will do; the shortest costs least.
    QTextDocument& doc = *document();
    QTextBlock probe;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0) {
            probe = block;
            break;
        }
        if (!probe.isValid() || block.length() < probe.length())
            probe = block;
    }
    if (probe.layout()->lineCount() == 0)
        doc.documentLayout()->blockBoundingRect(probe);
    return { doc.defaultFont(), doc.defaultTextOption(), probe.layout()->lineAt(0).width() };
}

void TLogMemo::StartJob(std::deque<std::string> messages)
{
    // The worker converts the messages: the code page is settled here first.
    (void)platform::SystemCodePageKind();
    auto job = std::make_shared<TJob>();
    job->Params = Params();
    job->Base = document()->toRawText();
    job->Box = this;
    job->Messages = std::move(messages);
    m_job = job;
    m_changedMeanwhile = false;
    QThreadPool::globalInstance()->start([job] { Run(job); });
}

void TLogMemo::Run(const std::shared_ptr<TJob>& job)
{
    // Worker thread (the application's thread pool, which the application waits for when it ends).
    TLaidOut out;
    {
        QTextDocument doc;
        doc.setDocumentLayout(new TLayOutOnDemand(&doc));
        doc.setUndoRedoEnabled(false);
        doc.setDefaultFont(job->Params.Font);
        doc.setPlainText(job->Base);
        TLogRule rule(
            doc,
            [&params = job->Params](
                const QTextBlock& block) { LayOutAsTheBox(block, params.Option, params.LineWidth); },
            &job->Stop);
        for (;;) {
            const std::string* message = nullptr;
            {
                const std::lock_guard lock(job->Mutex);
                if (job->Stop || job->Taken == job->Messages.size())
                    break;
                message = &job->Messages[job->Taken++];
            }
            out.Start = rule.Append(DisplayText(*message));
        }
        out.Stopped = job->Stop;
        if (!out.Stopped)
            out.Text = doc.toRawText();
    }
    const std::lock_guard lock(job->Mutex);
    if (job->Abandoned)
        return;
    // Worker thread to the main thread, through the dispatcher: the box takes the text there.
    platform::PostToMainThread([job, out = std::move(out)]() mutable {
        // Main thread.
        if (job->Box)
            job->Box->JobDone(job, std::move(out));
    });
}

void TLogMemo::JobDone(const std::shared_ptr<TJob>& job, TLaidOut out)
{
    if (job != m_job)
        return;
    std::deque<std::string> all;
    std::size_t taken = 0;
    {
        const std::lock_guard lock(job->Mutex);
        all = std::move(job->Messages);
        taken = job->Taken;
    }
    const bool late = taken < all.size();
    // Laid out for a width or a font the box no longer has, or on a text it no longer holds: again, from the
    // box as it is now. A long text is not shown either when messages that came too late for the worker are
    // still to cut it: to show it the box would lay it out whole.
    if (out.Stopped || m_changedMeanwhile || !(Params() == job->Params)
        || (late && static_cast<std::size_t>(out.Text.size()) >= m_layOutAsideFrom)) {
        StartJob(std::move(all));
        return;
    }
    m_job.reset();
    document()->setPlainText(out.Text);
    ShowFrom(out.Start);
    for (std::size_t i = taken; i < all.size(); ++i)
        Add(all[i]);
}

void TLogMemo::StopIfStale()
{
    // A layout for another width or font is of no use: the worker stops, and the box starts again from what it
    // reports.
    if (m_job && !(Params() == m_job->Params))
        m_job->Stop = true;
}

void TLogMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    StopIfStale();
}

void TLogMemo::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        StopIfStale();
}

void TLogMemo::ShowFrom(int start)
{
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
