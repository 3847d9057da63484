#pragma once
// The log panel's text box. It keeps fewer than MaxLines displayed lines before each message: when full,
// the oldest lines go, DropLines at a time, as many times as it takes (in one cut). Lines are counted as
// displayed, wrapped lines included.
//
// Laying a long message out takes the text layout a pass over every character of it, seconds for a page of
// megabytes, so a message of LayOutAsideFrom bytes or more is laid out on a worker thread: the same rule
// runs there on a copy of the box's text, laid out as the box lays out its own, and the messages that come
// meanwhile go there too, in order. The box takes the text that comes out on a later turn of the event
// loop; until then it shows the text as it was before the long message, and Pending() is true.

#include <QPlainTextEdit>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

class TLogMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int MaxLines = 256;
    static constexpr int DropLines = 96;
    // Characters from which a cut sets the kept lines anew rather than removing the text before them.
    static constexpr int CompactFrom = 1 << 16;
    // Bytes of a message, or characters of the box's text not laid out yet, from which the layout is made
    // on a worker thread. Below it a layout takes the main thread some tens of milliseconds at most.
    static constexpr std::size_t LayOutAsideFrom = 1 << 18;

    explicit TLogMemo(QWidget* parent = nullptr);
    ~TLogMemo() override;

    // Appends one message (code-page text; CR LF breaks lines) and shows it.
    void Add(const std::string& Msg);
    // True while messages wait for a layout on the worker thread.
    [[nodiscard]] bool Pending() const;
    // Lowers the size from which the layout is made on the worker (tests, with messages of a few pages).
    void SetLayOutAsideFrom(std::size_t size) { m_layOutAsideFrom = size; }
    // Displayed lines; an empty last line does not count, so an empty box holds none.
    [[nodiscard]] int LineCount() const;

    // The text as the box shows it: line breaks as LF, control characters and invalid bytes as U+FFFD.
    [[nodiscard]] static QString DisplayText(const std::string& Msg);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TLayoutParams;
    struct TJob;
    struct TLaidOut;

    [[nodiscard]] TLayoutParams Params() const;
    void StartJob(std::deque<std::string> messages);
    static void Run(const std::shared_ptr<TJob>& job);
    void JobDone(const std::shared_ptr<TJob>& job, TLaidOut out);
    void StopIfStale();
    void ShowFrom(int start);
    [[nodiscard]] bool LastBlockTallerThanView() const;

    std::size_t m_layOutAsideFrom = LayOutAsideFrom;
    std::shared_ptr<TJob> m_job;
    // Another hand changed the text while a job was pending.
    bool m_changedMeanwhile = false;
    QMetaObject::Connection m_contentsWatch;
};
