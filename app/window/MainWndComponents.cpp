// The window's components as designed: actions, menus, tool bar, list and log panel.

#include "app/widgets/HogeListView.h"
#include "app/widgets/LogMemo.h"
#include "app/window/MainWnd.h"

#include <QAction>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Each row of ActionDefs describes one action. Member is a pointer to the TMainWnd field that
// receives the created action. ImageIndex is the action's image in the tool-bar list; -1 is given
// only to actions that the tool bar does not show.
struct TActionDef {
    QAction* TMainWnd::*Member;
    const char* Name;
    const char* Caption;
    const char* Category;
    bool Enabled;
    int ImageIndex;
    bool Checkable;
};

// In the order of the action list.
const TActionDef ActionDefs[] = {
    { &TMainWnd::ActionRestart, "ActionRestart", "시작(&R)", "목록", false, 1, false },
    { &TMainWnd::ActionStop, "ActionStop", "중지(&S)", "목록", false, 2, false },
    { &TMainWnd::ActionUp, "ActionUp", "선택 항목을 위로 이동(&U)", "목록", false, 3, false },
    { &TMainWnd::ActionDown, "ActionDown", "선택 항목을 아래로 이동(&D)", "목록", false, 4, false },
    { &TMainWnd::ActionExit, "ActionExit", "끝내기(&X)", "파일", true, -1, false },
    { &TMainWnd::ActionOpenNew, "ActionOpenNew", "새 URL 열기(&N)...", "파일", true, 0, false },
    { &TMainWnd::ActionBugReport, "ActionBugReport", "버그 리포트(&B)...", "도움말", true, -1, false },
    { &TMainWnd::ActionDelete, "ActionDelete", "선택 항목을 목록에서 지우기(&D)", "목록", false, 5, false },
    { &TMainWnd::ActionCheckUpdate, "ActionCheckUpdate", "업데이트(&U)...", "도움말", true, -1, false },
    { &TMainWnd::ActionHelp, "ActionHelp", "도움말(&H)...", "도움말", true, 9, false },
    { &TMainWnd::ActionVersion, "ActionVersion", "버전 정보(&V)...", "도움말", true, -1, false },
    { &TMainWnd::ActionSetting, "ActionSetting", "설정(&Z)...", "도구", true, 8, false },
    { &TMainWnd::ActionStayOnTop, "ActionStayOnTop", "항상 위(&T)", "표시", true, 7, true },
    { &TMainWnd::ActionToggleMenuBar, "ActionToggleMenuBar", "메뉴 모음(&M)", "표시", true, -1, true },
    { &TMainWnd::ActionToolBarFixed, "ActionToolBarFixed", "도구 모음 잠금(&F)", "표시", true, -1, true },
    { &TMainWnd::ActionToggleLogPanel, "ActionToggleLogPanel", "기록 창(&L)", "표시", true, -1, true },
    { &TMainWnd::ActionAddReg, "ActionAddReg", "IE 오른쪽 누르기 메뉴에 추가(&A)", "도구", true, -1, false },
    { &TMainWnd::ActionDelReg, "ActionDelReg", "IE 오른쪽 누르기 메뉴에서 지우기(&B)", "도구", true, -1, false },
    { &TMainWnd::ActionCBChain, "ActionCBChain", "클립보드 감시(&C)", "도구", true, -1, true },
    { &TMainWnd::ActionReget, "ActionReget", "선택 항목을 다시 찾기(&G)", "목록", false, 6, false },
    { &TMainWnd::ActionToggleToolBar, "ActionToggleToolBar", "도구 모음(&T)", "표시", true, -1, true },
    { &TMainWnd::ActionOpenTandryBBS, "ActionOpenTandryBBS", "Tandry 게시판 열기(&J)...", "도움말", true, -1, false },
};

// The hint is the caption without its accelerator and without a trailing "...".
QString HintOf(const QString& caption)
{
    QString hint = caption;
    // This removes an accelerator written as an ampersand and one character in parentheses. An
    // ampersand inside the caption is removed on the next line.
    hint.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    hint.remove(QLatin1Char('&'));
    if (hint.endsWith(QStringLiteral("...")))
        hint.chop(3);
    // Worked example: "Open(&O)..." loses "(&O)" to become "Open...", then loses the dots, giving
    // "Open".
    return hint.trimmed();
}

// A menu or tool-bar entry that shows its own caption and follows `action` in everything else.
QAction* Item(QAction* action, const char* caption, QObject* owner)
{
    const QString text = QString::fromUtf8(caption);
    // When the caption wanted equals the action's own text, the action itself is placed and no
    // follower entry is made.
    if (action->text() == text)
        return action;
    // The follower is owned by the menu or tool bar that shows it, so it is deleted along with
    // that container.
    auto* item = new QAction(text, owner);
    // follow copies every state except the text, so the entry keeps its own caption. It runs once
    // now and again on each changed signal, so enabling or checking the action updates every entry
    // made from it.
    auto follow = [item, action] {
        item->setEnabled(action->isEnabled());
        item->setCheckable(action->isCheckable());
        item->setChecked(action->isChecked());
        item->setIcon(action->icon());
        item->setToolTip(action->toolTip());
        item->setStatusTip(action->statusTip());
        item->setVisible(action->isVisible());
    };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    // Triggering the action runs its own handlers once. The action's changed signal then resets
    // the entry's mark through follow to whatever the handler left on the action.
    QObject::connect(item, &QAction::triggered, action, [action] {
        // A checkable entry has flipped its own mark; the action decides the mark.
        action->trigger();
    });
    return item;
}

} // namespace

void TMainWnd::CreateActions()
{
    // One action is made for each table row. It is parented to the window and stored through the
    // row's member pointer. ActionList walks the same table, so both keep the same order.
    for (const TActionDef& def : ActionDefs) {
        auto* action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(QString::fromLatin1(def.Name));
        action->setProperty("category", QString::fromUtf8(def.Category));
        action->setProperty("imageIndex", def.ImageIndex);
        action->setEnabled(def.Enabled);
        action->setCheckable(def.Checkable);
        // The tooltip and status tip use the caption cleaned by HintOf.
        const QString hint = HintOf(action->text());
        action->setToolTip(hint);
        action->setStatusTip(hint);
        this->*def.Member = action;
    }
    // This must come after the loop: ApplyToolBarImages goes through ActionList, which reads every
    // member that the loop has just filled.
    ApplyToolBarImages();
    // Each handler captures this. The connection uses the window as context, so it ends when the
    // window is destroyed.
    connect(ActionExit, &QAction::triggered, this, [this] { ActionExitExecute(); });
    connect(ActionHelp, &QAction::triggered, this, [this] { ActionHelpExecute(); });
    connect(ActionOpenTandryBBS, &QAction::triggered, this, [this] { ActionOpenTandryBBSExecute(); });
    connect(ActionSetting, &QAction::triggered, this, [this] { ActionSettingExecute(); });
    connect(ActionVersion, &QAction::triggered, this, [this] { ActionVersionExecute(); });
    connect(ActionBugReport, &QAction::triggered, this, [this] { ActionBugReportExecute(); });
    connect(ActionOpenNew, &QAction::triggered, this, [this] { ActionOpenNewExecute(); });
    connect(ActionCBChain, &QAction::triggered, this, [this] { ActionCBChainExecute(); });
    connect(ActionCheckUpdate, &QAction::triggered, this, [this] { ActionCheckUpdateExecute(); });
}

QList<QAction*> TMainWnd::ActionList() const
{
    // The list is built in table order from the member fields. Called before CreateActions, it
    // would hold unset pointers.
    QList<QAction*> list;
    for (const TActionDef& def : ActionDefs)
        list << this->*def.Member;
    return list;
}

void TMainWnd::ApplyToolBarImages()
{
    // Each action looks up its stored imageIndex in the current list. Calling this again after the
    // list's images are replaced gives every action its new image.
    for (QAction* action : ActionList())
        action->setIcon(ImageListForToolBar.Icon(action->property("imageIndex").toInt()));
}

void TMainWnd::CreateMenus()
{
    // The menu bar sits inside a tool bar so the display commands can hide it and lock it in place
    // just as they do the other tool bar.
    ToolbarMainMenu = new QToolBar(QStringLiteral("메뉴 모음"), this);
    ToolbarMainMenu->setObjectName(QStringLiteral("ToolbarMainMenu"));
    MainMenu = new QMenuBar(ToolbarMainMenu);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // This keeps the bar inside the window instead of handing it to a platform menu bar outside
    // the window.
    MainMenu->setNativeMenuBar(false);
    // An expanding width lets the bar fill the whole tool bar.
    MainMenu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ToolbarMainMenu->addWidget(MainMenu);
    addToolBar(Qt::TopToolBarArea, ToolbarMainMenu);

    // The lambda writes the new menu into the member passed by reference and also returns it for
    // local use.
    auto menu = [this](QMenu*& member, const char* name, const char* caption) {
        member = MainMenu->addMenu(QString::fromUtf8(caption));
        member->setObjectName(QString::fromLatin1(name));
        return member;
    };

    QMenu* file = menu(MenuFile, "MenuFile", "파일(&F)");
    file->addAction(Item(ActionOpenNew, "새 URL 열기(&N)...", file));
    file->addSeparator();
    file->addAction(Item(ActionExit, "끝내기(&X)", file));

    QMenu* view = menu(MenuView, "MenuView", "표시(&V)");
    view->addAction(Item(ActionToolBarFixed, "도구 모음 잠금(&F)", view));
    view->addSeparator();
    view->addAction(Item(ActionToggleToolBar, "도구 모음(&T)", view));
    view->addAction(Item(ActionToggleLogPanel, "기록 창(&L)", view));
    view->addSeparator();
    // The theme submenu starts empty; RebuildSkinMenu fills it with one checkable entry per
    // registered skin.
    MenuViewTheme = view->addMenu(QStringLiteral("테마 바꾸기(&X)"));
    MenuViewTheme->setObjectName(QStringLiteral("MenuViewTheme"));
    view->addSeparator();
    // This caption's accelerator letter differs from the action's own text, so Item builds a
    // follower entry here instead of placing the action.
    view->addAction(Item(ActionStayOnTop, "항상 위(&M)", view));

    QMenu* list = menu(MenuList, "MenuList", "목록(&L)");
    list->addAction(Item(ActionRestart, "시작(&R)", list));
    list->addAction(Item(ActionStop, "중지(&S)", list));
    list->addSeparator();
    list->addAction(Item(ActionUp, "선택 항목을 위로 이동(&U)", list));
    list->addAction(Item(ActionDown, "선택 항목을 아래로 이동(&D)", list));
    list->addAction(Item(ActionDelete, "선택 항목을 목록에서 지우기(&E)", list));
    list->addAction(Item(ActionReget, "선택 항목을 다시 찾기(&G)", list));

    QMenu* tool = menu(MenuTool, "MenuTool", "도구(&T)");
    tool->addAction(Item(ActionSetting, "설정(&Z)...", tool));
    tool->addSeparator();
    tool->addAction(Item(ActionCBChain, "클립보드 감시(&C)", tool));
    tool->addSeparator();
    tool->addAction(Item(ActionAddReg, "IE 오른쪽 누르기 메뉴에 추가(&A)", tool));
    tool->addAction(Item(ActionDelReg, "IE 오른쪽 누르기 메뉴에서 지우기(&B)", tool));

    QMenu* help = menu(MenuHelp, "MenuHelp", "도움말(&H)");
    help->addAction(Item(ActionHelp, "도움말(&H)...", help));
    help->addSeparator();
    help->addAction(Item(ActionOpenTandryBBS, "Tandry 게시판 열기(&J)...", help));
    help->addSeparator();
    // This caption differs from the action's own text, so the menu shows a follower entry and not
    // the action itself.
    help->addAction(Item(ActionCheckUpdate, "업데이트 확인(&U)...", help));
    help->addSeparator();
    help->addAction(Item(ActionBugReport, "버그 리포트(&B)...", help));
    help->addAction(Item(ActionVersion, "버전 정보(&V)...", help));
}

void TMainWnd::CreateToolBar()
{
    // The break starts a new row, so this tool bar sits below the menu tool bar instead of beside
    // it.
    addToolBarBreak(Qt::TopToolBarArea);
    ToolbarToolBar = new QToolBar(QStringLiteral("도구 모음(&T)"), this);
    ToolbarToolBar->setObjectName(QStringLiteral("ToolbarToolBar"));
    // Icons are shown at 16 by 16 pixels, whatever size the image strip loaded for the tool bar
    // uses.
    ToolbarToolBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, ToolbarToolBar);

    struct TEntry {
        QAction* Action;
        const char* Caption;
        bool ShowsCaption; // the entries with a short caption of their own show it beside the image
    };
    // Where a caption equals the action's text, the action itself is placed. The short captions
    // produce follower entries that show that text beside the image.
    const TEntry entries[] = {
        { ActionOpenNew, "새 URL 열기", true },
        { ActionRestart, "시작(&R)", false },
        { ActionStop, "중지(&S)", false },
        { ActionUp, "선택 항목을 위로 이동(&U)", false },
        { ActionDown, "선택 항목을 아래로 이동(&A)", false },
        { ActionDelete, "선택 항목을 목록에서 지우기(&D)", false },
        { ActionReget, "선택 항목을 다시 찾기(&G)", false },
        { ActionStayOnTop, "항상 위", true },
        { ActionSetting, "설정", true },
        { ActionHelp, "도움말", true },
    };
    for (const TEntry& entry : entries) {
        QAction* item = Item(entry.Action, entry.Caption, ToolbarToolBar);
        ToolbarToolBar->addAction(item);
        // widgetForAction returns the button the tool bar made for this entry. The cast guards the
        // case where no tool button exists.
        if (auto* button = qobject_cast<QToolButton*>(ToolbarToolBar->widgetForAction(item)))
            button->setToolButtonStyle(entry.ShowsCaption ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
}

void TMainWnd::CreateListView()
{
    // The central widget stacks Panel, which holds the list view, above PanelWB. Both use zero
    // margins and spacing.
    auto* client = new QWidget(this);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    Panel = new QWidget(client);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    ListView = new THogeListView(Panel);
    ListView->setObjectName(QStringLiteral("ListView"));
    panelLayout->addWidget(ListView);
    clientLayout->addWidget(Panel);

    PanelWB = new QWidget(client);
    PanelWB->setObjectName(QStringLiteral("PanelWB"));
    // PanelWB starts hidden, so at first the list view alone fills the central area.
    PanelWB->setVisible(false);
    clientLayout->addWidget(PanelWB);
    setCentralWidget(client);

    // The widest values the columns usually show, as the rows write them: a size of 1 GiB, a whole download,
    // ten hours.
    const std::string size = SizeText(int64_t(1) << 30);
    const std::string hours = "10:00:00";
    // The second field of each row is the tag that GetColumnText switches on and that saved column
    // widths are keyed by, so widths follow the column, not its position. The size sample traces
    // as 1 GiB = 1024 MB, 10240 tenths, giving "1,024.0 MB".
    ListView->SetColumns({
        { "파일", 1, 200, Qt::AlignLeft },
        { "크기", 2, 70, Qt::AlignRight, size },
        { "내려받기 크기", 3, 70, Qt::AlignRight, size },
        { "%", 4, 40, Qt::AlignRight, PercentTextOf(1, 1) },
        { "경과", 5, 60, Qt::AlignRight, hours },
        { "나머지", 6, 60, Qt::AlignRight, hours },
        { "URL", 7, 100, Qt::AlignLeft },
    });
    // The list view keeps only a pointer, so the window's image list must outlive it.
    // LoadCustomImageList refreshes the viewport after replacing this list's images.
    ListView->SmallImages = &ImageListForList;
    // The view calls OnData to fill a row on demand; ListViewData reads the row from the view's
    // data list.
    ListView->OnData = [this](TListItem& item) { ListViewData(item); };
    ListView->OnCustomDrawItem
        = [this](const TListItem& item, bool hot, TListItemStyle& style) { ListViewCustomDrawItem(item, hot, style); };

    ListPopupMenu = new QMenu(this);
    ListPopupMenu->setObjectName(QStringLiteral("ListPopupMenu"));
    // The popup uses the same captions as the list menu, except for the move-down entry, whose
    // accelerator letter makes Item build a follower.
    ListPopupMenu->addAction(Item(ActionRestart, "시작(&R)", ListPopupMenu));
    ListPopupMenu->addAction(Item(ActionStop, "중지(&S)", ListPopupMenu));
    ListPopupMenu->addSeparator();
    ListPopupMenu->addAction(Item(ActionUp, "선택 항목을 위로 이동(&U)", ListPopupMenu));
    ListPopupMenu->addAction(Item(ActionDown, "선택 항목을 아래로 이동(&A)", ListPopupMenu));
    ListPopupMenu->addAction(Item(ActionDelete, "선택 항목을 목록에서 지우기(&D)", ListPopupMenu));
    ListPopupMenu->addAction(Item(ActionReget, "선택 항목을 다시 찾기(&G)", ListPopupMenu));
    // With a custom policy, the view emits customContextMenuRequested. For a scroll area the
    // position arrives in viewport coordinates, hence the viewport's mapToGlobal.
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { ListPopupMenu->popup(ListView->viewport()->mapToGlobal(pos)); });
}

void TMainWnd::CreateLogPanel()
{
    SpTBXDockablePanelLog = new QDockWidget(QStringLiteral("기록"), this);
    SpTBXDockablePanelLog->setObjectName(QStringLiteral("SpTBXDockablePanelLog"));
    MemoLog = new TLogMemo(SpTBXDockablePanelLog);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    // The log font is a copy of the window font, set to 11 pixels, so the window's own font is
    // left unchanged.
    QFont font = this->font();
    font.setPixelSize(11);
    MemoLog->setFont(font);
    SpTBXDockablePanelLog->setWidget(MemoLog);
    addDockWidget(Qt::BottomDockWidgetArea, SpTBXDockablePanelLog);
    // This sets the starting height of the docked log to 71 pixels. A state restored later by
    // LoadLayout can replace it.
    resizeDocks({ SpTBXDockablePanelLog }, { 71 }, Qt::Vertical);
}
