/*
 * Builds and runs the settings dialog: a tree on the left chooses among three pages held in a tab
 * widget whose own tab bar is hidden. The constructor creates the pages, then connects signals,
 * then FormCreate adds one tree item per page carrying that page widget as its data, so the tree
 * drives navigation. Each program-requested show copies AppConfig into the controls through
 * FormShow. OK validates the numeric fields, writes every control back to AppConfig and sets
 * Modified. The two list colours live as a "color" property on their swatch labels between the
 * colour picker and OK.
 */
#include "dialogs/UIConfig.h"

#include "app/qt/Prompts.h"
#include "app/qt/QtConvert.h"
#include "dialogs/ScreenCentre.h"
#include "platform/text/CodePage.h"
#include "platform/text/IntConvert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>

using namespace platform::literals;

namespace {

QLineEdit* NewEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // autoDefault is off so no button becomes the one Enter would press; keyPressEvent also
    // swallows Enter.
    button->setAutoDefault(false);
    return button;
}

QLabel* Caption(QWidget* parent, const char* text)
{
    return new QLabel(QString::fromUtf8(text), parent);
}

// The colour is kept as an unsigned "color" property for SwatchColor to read back and is shown as
// the label's background. The property, not the style sheet, is what OK saves.
void SetSwatch(QLabel* swatch, TColor color)
{
    swatch->setProperty("color", static_cast<uint>(color));
    swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(ToQColor(color).name()));
}

std::string Text(const QLineEdit* edit)
{
    return FromQString(edit->text());
}

} // namespace

TUIConfig::TUIConfig(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("UIConfig"));
    setWindowTitle(QStringLiteral("설정"));
    setFixedSize(535, 411);
    CentreOnOwnersScreen(*this);

    auto* layout = new QGridLayout(this);
    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setFixedWidth(130);
    layout->addWidget(TreeView, 0, 0);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The tab bar is hidden because pages are switched only from the tree, but the tab texts still
    // name the tree items and the window title.
    PageControl->tabBar()->hide();
    layout->addWidget(PageControl, 0, 1);
    // The pages must exist before the connects below, which use buttons created in
    // CreateGeneralPage.
    CreateNetPage();
    CreateLoginPage();
    CreateGeneralPage();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonOK = NewButton(this, "ButtonOK", "확인");
    ButtonCancel = NewButton(this, "ButtonCancel", "취소");
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons, 1, 0, 1, 2);

    // The root item carries no page data, so selecting it leaves the current page as it is.
    m_root = new QTreeWidgetItem(TreeView, QStringList { QStringLiteral("설정") });

    // Connected before FormCreate, so FormCreate's setCurrentItem already switches the page and
    // sets the title.
    connect(TreeView, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem* current, QTreeWidgetItem*) { TreeViewChange(current); });
    // Connected after the three addTab calls, so the page change they cause does not reach
    // PageControlChange.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonButtonSelFolder, &QPushButton::clicked, this, [this] { ButtonButtonSelFolderClick(); });
    // Both colour buttons share one handler, which tells them apart by their "tag" property.
    connect(ButtonOdd, &QPushButton::clicked, this, [this] { ButtonColorClick(ButtonOdd); });
    connect(ButtonEven, &QPushButton::clicked, this, [this] { ButtonColorClick(ButtonEven); });

    FormCreate();
}

void TUIConfig::CreateNetPage()
{
    // Created without a parent; addTab gives it the tab widget as parent.
    TabSheetNet = new QWidget;
    TabSheetNet->setObjectName(QStringLiteral("TabSheetNet"));
    auto* page = new QVBoxLayout(TabSheetNet);
    auto* form = new QFormLayout;
    EditnetUserAgent = NewEdit(TabSheetNet, "EditnetUserAgent");
    EditnetReadTimeout = NewEdit(TabSheetNet, "EditnetReadTimeout");
    EditnetConnectTimeout = NewEdit(TabSheetNet, "EditnetConnectTimeout");
    form->addRow(Caption(TabSheetNet, "사용자 에이전트"), EditnetUserAgent);
    form->addRow(Caption(TabSheetNet, "수신 제한 시간 (1/1000초)"), EditnetReadTimeout);
    form->addRow(Caption(TabSheetNet, "연결 제한 시간 (1/1000초)"), EditnetConnectTimeout);
    page->addLayout(form);

    auto* proxy = new QGroupBox(QStringLiteral("프록시 구성"), TabSheetNet);
    auto* grid = new QGridLayout(proxy);
    CheckBoxnetUseProxy = NewCheckBox(proxy, "CheckBoxnetUseProxy", "프록시 사용");
    CheckBoxnetNoCache = NewCheckBox(proxy, "CheckBoxnetNoCache", "프록시 캐시 사용");
    EditnetProxyServer = NewEdit(proxy, "EditnetProxyServer");
    EditnetProxyPort = NewEdit(proxy, "EditnetProxyPort");
    EditnetProxyPort->setFixedWidth(60);
    // The port caption spans columns 2 and 3 above the port box, and column 0 takes all stretch so
    // the address box widens with the dialog.
    grid->addWidget(CheckBoxnetUseProxy, 0, 0, 1, 4);
    grid->addWidget(CheckBoxnetNoCache, 1, 0, 1, 4);
    grid->addWidget(Caption(proxy, "주소"), 2, 0);
    grid->addWidget(Caption(proxy, "포트"), 2, 2, 1, 2);
    grid->addWidget(EditnetProxyServer, 3, 0);
    grid->addWidget(Caption(proxy, ":"), 3, 1);
    grid->addWidget(EditnetProxyPort, 3, 2);
    grid->setColumnStretch(0, 1);
    page->addWidget(proxy);
    page->addStretch();
    PageControl->addTab(TabSheetNet, QStringLiteral("통신"));
}

void TUIConfig::CreateLoginPage()
{
    TabSheetLogin = new QWidget;
    TabSheetLogin->setObjectName(QStringLiteral("TabSheetLogin"));
    auto* page = new QVBoxLayout(TabSheetLogin);

    auto* nico = new QGroupBox(QStringLiteral("니코니코 동영상"), TabSheetLogin);
    auto* nicoForm = new QFormLayout(nico);
    EditoptNicoVideoAccount = NewEdit(nico, "EditoptNicoVideoAccount");
    EditoptNicoVideoPassword = NewEdit(nico, "EditoptNicoVideoPassword");
    // Passwords are masked on screen but loaded and saved like every other text field.
    EditoptNicoVideoPassword->setEchoMode(QLineEdit::Password);
    nicoForm->addRow(Caption(nico, "E-Mail 주소"), EditoptNicoVideoAccount);
    nicoForm->addRow(Caption(nico, "암호"), EditoptNicoVideoPassword);
    page->addWidget(nico);

    auto* youTube = new QGroupBox(QStringLiteral("YouTube"), TabSheetLogin);
    auto* youTubeForm = new QFormLayout(youTube);
    EditoptYouTubeAccount = NewEdit(youTube, "EditoptYouTubeAccount");
    EditoptYouTubePassword = NewEdit(youTube, "EditoptYouTubePassword");
    EditoptYouTubePassword->setEchoMode(QLineEdit::Password);
    youTubeForm->addRow(Caption(youTube, "사용자 이름"), EditoptYouTubeAccount);
    youTubeForm->addRow(Caption(youTube, "암호"), EditoptYouTubePassword);
    page->addWidget(youTube);
    page->addStretch();
    PageControl->addTab(TabSheetLogin, QStringLiteral("로그인"));
}

void TUIConfig::CreateGeneralPage()
{
    TabSheetGeneral = new QWidget;
    TabSheetGeneral->setObjectName(QStringLiteral("TabSheetGeneral"));
    QWidget* p = TabSheetGeneral;
    auto* page = new QVBoxLayout(p);
    CheckBoxoptCloseToTray = NewCheckBox(p, "CheckBoxoptCloseToTray", "트레이로 최소화");
    CheckBoxoptUpdateCheck = NewCheckBox(p, "CheckBoxoptUpdateCheck", "최신 버전이 있으면 알림");
    CheckBoxoptAutoClose = NewCheckBox(p, "CheckBoxoptAutoClose", "내려받기가 끝나면 프로그램 끝내기");
    CheckBoxoptAutoDownload = NewCheckBox(p, "CheckBoxoptAutoDownload", "기본 폴더에 자동으로 내려받기");
    for (QCheckBox* box :
        { CheckBoxoptCloseToTray, CheckBoxoptUpdateCheck, CheckBoxoptAutoClose, CheckBoxoptAutoDownload })
        page->addWidget(box);

    page->addWidget(Caption(p, "기본 내려받기 폴더"));
    auto* folder = new QHBoxLayout;
    EditoptDefaultFolderPath = NewEdit(p, "EditoptDefaultFolderPath");
    ButtonButtonSelFolder = NewButton(p, "ButtonButtonSelFolder", "...");
    ButtonButtonSelFolder->setFixedWidth(30);
    folder->addWidget(EditoptDefaultFolderPath);
    folder->addWidget(ButtonButtonSelFolder);
    page->addLayout(folder);

    CheckBoxoptSoundAfterComplete = NewCheckBox(p, "CheckBoxoptSoundAfterComplete", "내려받기가 끝나면 소리내기");
    CheckBoxoptListViewUseExtraBackColor = NewCheckBox(p, "CheckBoxoptListViewUseExtraBackColor", "목록 배경색 지정");
    page->addWidget(CheckBoxoptSoundAfterComplete);
    page->addWidget(CheckBoxoptListViewUseExtraBackColor);

    auto* colors = new QHBoxLayout;
    LabelListOdd = new QLabel(p);
    LabelListOdd->setObjectName(QStringLiteral("LabelListOdd"));
    ButtonOdd = NewButton(p, "ButtonOdd", "...");
    // Tags 1 and 2 are the values ButtonColorClick switches on to find the matching swatch.
    ButtonOdd->setProperty("tag", 1);
    LabelListEven = new QLabel(p);
    LabelListEven->setObjectName(QStringLiteral("LabelListEven"));
    ButtonEven = NewButton(p, "ButtonEven", "...");
    ButtonEven->setProperty("tag", 2);
    for (QLabel* swatch : { LabelListOdd, LabelListEven }) {
        swatch->setAlignment(Qt::AlignCenter);
        swatch->setFixedSize(70, 20);
    }
    for (QPushButton* button : { ButtonOdd, ButtonEven })
        button->setFixedWidth(30);
    colors->addWidget(LabelListOdd);
    colors->addWidget(ButtonOdd);
    colors->addSpacing(12);
    colors->addWidget(LabelListEven);
    colors->addWidget(ButtonEven);
    colors->addStretch();
    page->addLayout(colors);

    page->addWidget(Caption(p, "YouTube 내려받기 화질 선택"));
    ComboBoxoptYouTubeDownloadType = new QComboBox(p);
    ComboBoxoptYouTubeDownloadType->setObjectName(QStringLiteral("ComboBoxoptYouTubeDownloadType"));
    ComboBoxoptYouTubeDownloadType->setEditable(false);
    // YouTubeDownloadType is stored as the item index, so this order fixes its meaning: 0 is the
    // first item, "FLV".
    ComboBoxoptYouTubeDownloadType->addItems(
        { QStringLiteral("FLV"), QStringLiteral("고화질(mp4)"), QStringLiteral("HD화질(mp4)") });
    page->addWidget(ComboBoxoptYouTubeDownloadType, 0, Qt::AlignLeft);
    page->addStretch();
    PageControl->addTab(TabSheetGeneral, QStringLiteral("일반"));
}

void TUIConfig::FormCreate()
{
    // The order of this list, General first, is the tree order. It differs from the tab order, so
    // tree positions and tab indexes do not match.
    TreeView->setUpdatesEnabled(false);
    for (QWidget* sheet : { TabSheetGeneral, TabSheetNet, TabSheetLogin }) {
        auto* node = new QTreeWidgetItem(m_root, QStringList { PageControl->tabText(PageControl->indexOf(sheet)) });
        // The page widget is stored as a QObject pointer under UserRole; TreeViewChange and
        // ShowPage read it back and compare by pointer.
        node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(sheet)));
    }
    TreeView->setUpdatesEnabled(true);
    TreeView->expandAll();
    // Selecting the first child opens the General page through currentItemChanged.
    TreeView->setCurrentItem(m_root->child(0));
}

void TUIConfig::TreeViewChange(QTreeWidgetItem* Node)
{
    if (!Node)
        return;
    // qobject_cast yields null for an item without page data, so selecting the root changes
    // nothing.
    auto* sheet = qobject_cast<QWidget*>(Node->data(0, Qt::UserRole).value<QObject*>());
    if (!sheet)
        return;
    PageControl->setCurrentWidget(sheet);
    // Sets the title directly as well, because no currentChanged signal comes when the page was
    // already current.
    PageControlChange();
}

void TUIConfig::PageControlChange()
{
    // The title is the fixed caption followed by the current tab's text in square brackets.
    setWindowTitle(QStringLiteral("설정 - [") + PageControl->tabText(PageControl->currentIndex()) + QLatin1Char(']'));
}

void TUIConfig::ShowPage(QWidget* Sheet)
{
    // Selects the tree item whose data is Sheet, which switches the page through TreeViewChange. A
    // sheet with no item leaves the selection unchanged.
    for (int i = 0; i < m_root->childCount(); ++i)
        if (m_root->child(i)->data(0, Qt::UserRole).value<QObject*>() == Sheet)
            TreeView->setCurrentItem(m_root->child(i));
}

void TUIConfig::FormShow()
{
    // Reads the global AppConfig at every showing, so edits from a cancelled earlier showing are
    // replaced.
    const TConfig& c = *AppConfig;
    SetCodePageText(*EditnetUserAgent, c.UserAgent);
    EditnetReadTimeout->setText(QString::number(c.ReadTimeout));
    EditnetConnectTimeout->setText(QString::number(c.ConnectTimeout));
    CheckBoxnetUseProxy->setChecked(c.UseProxy);
    // The box is worded the opposite way from NoCache, so it shows the inverse; ButtonOKClick
    // inverts it back.
    CheckBoxnetNoCache->setChecked(!c.NoCache);
    SetCodePageText(*EditnetProxyServer, c.ProxyServer);
    // A port below 1 shows as an empty box, which OK saves as 0.
    EditnetProxyPort->setText(c.ProxyPort < 1 ? QString() : QString::number(c.ProxyPort));

    SetCodePageText(*EditoptNicoVideoAccount, c.NicoVideoAccount);
    SetCodePageText(*EditoptNicoVideoPassword, c.NicoVideoPassword);
    SetCodePageText(*EditoptYouTubeAccount, c.YouTubeAccount);
    SetCodePageText(*EditoptYouTubePassword, c.YouTubePassword);

    CheckBoxoptCloseToTray->setChecked(c.CloseToTray);
    CheckBoxoptUpdateCheck->setChecked(c.UpdateCheck);
    CheckBoxoptAutoClose->setChecked(c.AutoClose);
    CheckBoxoptAutoDownload->setChecked(c.AutoDownload);
    SetCodePageText(*EditoptDefaultFolderPath, c.DefaultFolderPath);
    CheckBoxoptSoundAfterComplete->setChecked(c.SoundAfterComplete);
    CheckBoxoptListViewUseExtraBackColor->setChecked(c.ListViewUseExtraBackColor);
    // A stored type outside the combo's items selects nothing (index -1) rather than being clamped
    // to a valid item.
    const bool known = c.YouTubeDownloadType >= 0 && c.YouTubeDownloadType < ComboBoxoptYouTubeDownloadType->count();
    ComboBoxoptYouTubeDownloadType->setCurrentIndex(known ? c.YouTubeDownloadType : -1);

    // The swatch captions and colours are reset at every showing, so a colour picked in a
    // cancelled showing is dropped from the swatch.
    LabelListOdd->setText(QStringLiteral("홀수줄"));
    LabelListEven->setText(QStringLiteral("짝수줄"));
    SetSwatch(LabelListOdd, c.ListViewOddBackColor);
    SetSwatch(LabelListEven, c.ListViewEvenBackColor);
}

// Reads back the colour SetSwatch stored; a label never given one yields 0, because toUInt of an
// empty property is 0.
TColor TUIConfig::SwatchColor(const QLabel* Swatch)
{
    return static_cast<TColor>(Swatch->property("color").toUInt());
}

void TUIConfig::RejectField(QLineEdit* Edit, const std::string& Message)
{
    // All three validated fields are on the network page, so that page is brought forward before
    // the field is focused and the error is shown.
    ShowPage(TabSheetNet);
    Edit->setFocus();
    MessageDlg(Message, TMsgDlgType::mtError, mbOK);
}

void TUIConfig::ButtonOKClick()
{
    int32_t readTimeout = 0;
    int32_t connectTimeout = 0;
    int32_t proxyPort = 0;
    // Fields are checked in order, and the first bad one stops the save, so nothing reaches
    // AppConfig unless all of them pass.
    if (!TryStrToInt(Text(EditnetReadTimeout), readTimeout)) {
        RejectField(EditnetReadTimeout, "받기 시간 초과"_cp);
        return;
    }
    if (!TryStrToInt(Text(EditnetConnectTimeout), connectTimeout)) {
        RejectField(EditnetConnectTimeout, "접속 시간 초과"_cp);
        return;
    }
    // A port outside 0 to 65535 would send every request to some other port: the box refuses it as well.
    const std::string port = Text(EditnetProxyPort);
    // An empty port is allowed and leaves proxyPort at 0. E.g. "8080" passes, while "70000" and
    // "abc" are refused.
    if (!port.empty() && (!TryStrToInt(port, proxyPort) || proxyPort < 0 || proxyPort > 65535)) {
        RejectField(EditnetProxyPort, "port");
        return;
    }

    TConfig& c = *AppConfig;
    // A text the user left as it was keeps its stored bytes.
    c.UserAgent = CodePageText(*EditnetUserAgent);
    c.ReadTimeout = readTimeout;
    c.ConnectTimeout = connectTimeout;
    c.UseProxy = CheckBoxnetUseProxy->isChecked();
    c.NoCache = !CheckBoxnetNoCache->isChecked();
    c.ProxyServer = CodePageText(*EditnetProxyServer);
    c.ProxyPort = proxyPort;

    c.NicoVideoAccount = CodePageText(*EditoptNicoVideoAccount);
    c.NicoVideoPassword = CodePageText(*EditoptNicoVideoPassword);
    c.YouTubeAccount = CodePageText(*EditoptYouTubeAccount);
    c.YouTubePassword = CodePageText(*EditoptYouTubePassword);

    c.CloseToTray = CheckBoxoptCloseToTray->isChecked();
    c.UpdateCheck = CheckBoxoptUpdateCheck->isChecked();
    c.AutoClose = CheckBoxoptAutoClose->isChecked();
    c.AutoDownload = CheckBoxoptAutoDownload->isChecked();
    c.DefaultFolderPath = CodePageText(*EditoptDefaultFolderPath);
    c.SoundAfterComplete = CheckBoxoptSoundAfterComplete->isChecked();
    c.ListViewUseExtraBackColor = CheckBoxoptListViewUseExtraBackColor->isChecked();
    c.ListViewOddBackColor = SwatchColor(LabelListOdd);
    c.ListViewEvenBackColor = SwatchColor(LabelListEven);
    // A stored type the box cannot show is kept rather than replaced by "no choice", which no download knows.
    if (ComboBoxoptYouTubeDownloadType->currentIndex() >= 0)
        c.YouTubeDownloadType = ComboBoxoptYouTubeDownloadType->currentIndex();

    // Modified is set on every OK, even when no field changed; mrOk becomes the dialog's result.
    c.Modified = true;
    done(mrOk);
}

void TUIConfig::ButtonCancelClick()
{
    // Cancel writes nothing back, so AppConfig keeps its values, apart from a ColorChanged already
    // set by the colour handler.
    done(mrCancel);
}

void TUIConfig::reject()
{
    // The window's close button arrives here, so it ends the dialog with the same mrCancel result
    // as the Cancel button.
    done(mrCancel);
}

void TUIConfig::ButtonButtonSelFolderClick()
{
    // The folder browser starts at the folder box's current text.
    const std::string start = CodePageText(*EditoptDefaultFolderPath);
    const auto chosen = Prompts().BrowseForFolder(platform::Utf8ToCodePage("フォルダを選択してください"), start);
    if (!chosen || chosen->empty())
        return;
    std::string path = *chosen;
    // chosen was checked to be non-empty, so last points at a real final byte.
    const char* last = path.data() + path.size() - 1;
    // A '/' that is the trail byte of a double-byte character is not a separator, so a slash is
    // still added. E.g. "C:/Down" becomes "C:/Down/", while "C:/Down/" stays as it is.
    if (*last != '/' || platform::IsTrailByteAt(path.data(), last))
        path += '/';
    SetCodePageText(*EditoptDefaultFolderPath, path);
}

void TUIConfig::ButtonColorClick(QObject* Sender)
{
    QLabel* swatch = nullptr;
    // A null sender or an unknown tag returns without opening the picker.
    switch (Sender ? Sender->property("tag").toInt() : 0) {
    case 1:
        swatch = LabelListOdd;
        break;
    case 2:
        swatch = LabelListEven;
        break;
    default:
        return;
    }
    const auto chosen = Prompts().ChooseColor(SwatchColor(swatch));
    if (!chosen)
        return;
    SetSwatch(swatch, *chosen);
    // ColorChanged is set as soon as a colour is picked, before OK is pressed.
    AppConfig->ColorChanged = true;
}

void TUIConfig::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only
    // shows the program requests reload the controls, so a restore keeps unsaved edits.
    if (!event->spontaneous())
        FormShow();
}

void TUIConfig::keyPressEvent(QKeyEvent* event)
{
    // Escape, Return and Enter are accepted and dropped, so the keyboard can neither close the
    // dialog nor press a button; the title-bar close button still reaches reject.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
