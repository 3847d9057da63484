/*
 * Shows a fixed-size report form and puts what the user writes on the clipboard. The constructor
 * builds the widgets and only then calls FormCreate, which fills the labels and the memo. The copy
 * button and the underlined label both copy the memo and end the dialog with mrOk; the label also
 * has the owner open the support board. The close box ends it with mrCancel.
 */
#include "dialogs/BugReport.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "dialogs/DialogOwner.h"
#include "dialogs/ScreenCentre.h"
#include "dialogs/SysInfo.h"
#include "platform/text/CodePage.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace {

// Turns UTF-8 text into a QString with CR LF made LF, so each line of the label's text breaks once
// and not twice.
QString LabelText(const char* text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

} // namespace

TBugReport::TBugReport(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("BugReport"));
    setWindowTitle(QStringLiteral("버그 리포트"));
    setFixedSize(526, 345);
    // This only installs a filter that centres the dialog when it is shown, so the size set above
    // must come first.
    CentreOnOwnersScreen(*this);

    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);

    LabelURI = new QLabel(QStringLiteral("Tandry 게시판으로 이동"), this);
    LabelURI->setObjectName(QStringLiteral("LabelURI"));
    LabelURI->setToolTip(QStringLiteral("내용을 클립보드로 복사한 뒤 Tandry 게시판으로 이동합니다."));
    LabelURI->setCursor(Qt::PointingHandCursor);
    QFont link = LabelURI->font();
    link.setUnderline(true);
    LabelURI->setFont(link);
    LabelURI->setStyleSheet(QStringLiteral("color: blue;"));
    // QLabel has no click signal, so eventFilter below picks up the mouse release on this label
    // and treats it as a click.
    LabelURI->installEventFilter(this);
    layout->addWidget(LabelURI, 0, Qt::AlignRight);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo opens with this heading; FormCreate appends the remaining lines after it.
    Memo->setPlainText(QStringLiteral("[ Bugs and Errors ]"));
    layout->addWidget(Memo, 1);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    layout->addWidget(Label2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonCopy = new QPushButton(QStringLiteral("내용 복사"), this);
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    buttons->addWidget(ButtonCopy);
    layout->addLayout(buttons);
    connect(ButtonCopy, &QPushButton::clicked, this, [this] { ButtonCopyClick(); });

    FormCreate();
}

void TBugReport::FormCreate()
{
    Label1->setText(LabelText("VumbleDownloader 관련 버그를 발견하신 분은 아래의 서식을 이용하여\r\n"
                              "[Tandry 게시판]의 [VumbleDownloader Part**] 스레드에 알려주십시오.\r\n"
                              "리포트를 바탕으로 버그를 수정하겠습니다."));
    Label2->setText(LabelText("※ 버그 리포트는 최신 버전, 일어로만 받습니다.\r\n"
                              "※ [~을 했더니 ~가 되었습니다] 처럼 구체적으로 적어 주십시오.\r\n"
                              "※ 오류 대화 상자가 나왔다면 내용을 첨부하여 주십시오.\r\n"
                              "※ 오류 대화 상자에서 Ctrl+C로 내용을 복사할 수 있습니다."));
    // Each line is read just before it is added, in this order.
    const auto add = [this](const std::string& codePageLine) { Memo->appendPlainText(ToQString(codePageLine)); };
    // add expects code-page text, so this non-ASCII UTF-8 literal is converted first; the later
    // literals are plain ASCII.
    add(platform::Utf8ToCodePage("【VumbleDownloaderのバージョン】 VumbleDownloader Version 1.32 (")
        + GetAppFileVersion() + ")");
    add("[ Windows Version ] " + GetWindowsVersionName());
    add("[ IE Version ] " + GetIEVersion());
    add("[ WSH Version ] " + GetWSHVersion());
    // Read into a variable of its own because the operands of + have no fixed order, and this
    // keeps the timed clock reading ahead of the memory reading.
    const std::string cpu = GetCPUSpeed();
    add("[ CPU and Memory ] CPU:" + cpu + " Memory:" + GetMemoryText());
    // These headings are added as QStrings directly, without going through add's code-page
    // conversion.
    Memo->appendPlainText(QStringLiteral("[ BugSummary ]"));
    Memo->appendPlainText(QStringLiteral("[ BugDetail ]"));
}

void TBugReport::CopyToClipboard()
{
    QString text = Memo->toPlainText();
    // The memo joins its lines with LF; the clipboard gets CR LF.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // A round trip through the code-page form, so the clipboard holds only what that conversion
    // keeps.
    QGuiApplication::clipboard()->setText(ToQString(FromQString(text)));
}

void TBugReport::ButtonCopyClick()
{
    CopyToClipboard();
    done(mrOk);
}

void TBugReport::LabelURIClick()
{
    CopyToClipboard();
    // With no TDialogOwner parent, nothing opens, but the text is still copied and the dialog
    // still closes.
    if (TDialogOwner* owner = DialogOwnerOf(*this))
        owner->OpenByBrowser(owner->SupportBoardURL());
    done(mrOk);
}

void TBugReport::reject()
{
    done(mrCancel);
}

bool TBugReport::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on LabelURI counts; returning true consumes it, and every other
    // event goes to the base filter.
    if (watched == LabelURI && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabelURIClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
