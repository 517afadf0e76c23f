/*
 * Builds a tool bar around a single tab widget and fills its pages with command buttons,
 * separators and spacers. Callers name a page by a one-bit flag; GetBluePage turns it into the
 * page and GetButtonLayout into that page's row, so an unknown flag becomes a null pointer and the
 * calls that add to a page return without effect. The constructor reads the tab texts while the
 * tabs are still in place, because ShowPage needs them to put a removed tab back. A page without a
 * tab still belongs to the form, so buttons can be added to it and found in it.
 */
#include "framework/widgets/bluetabbar.h"

#include "ui_bluetabbar.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/widgets/qmqtbluepagewidget.h"
#include "framework/widgets/qmqtbluetabwidget.h"
#include "resources/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QSpacerItem>

namespace qm {

namespace {

// The pages the loops below walk. Every flag here must have a case in GetBluePage, because
// EnablePages uses the page it gets without a null test. The symbol locator page has no flag, so
// these loops pass it by.
constexpr int kBlueTabFlags[] = {
    kBlueTabInputOutput,
    kBlueTabNoteEditor,
    kBlueTabTools,
    kBlueTabPlayback,
    kBlueTabImageEditor,
    kBlueTabPrintPreview,
};

constexpr int kBlueTabGroupSpacing = 3;
constexpr int kBlueTabSeparatorWidth = 2;
constexpr double kBlueTabFontScale = 1.2;

CQMToolBtn* BlueTabFindButton(const QLayout* pLayout, int nCommandId)
{
    if (!pLayout)
        return nullptr;
    for (int i = 0; i < pLayout->count(); ++i) {
        QLayoutItem* pItem = pLayout->itemAt(i);
        if (!pItem)
            continue;
        if (auto* pButton = dynamic_cast<CQMToolBtn*>(pItem->widget())) {
            if (pButton->GetCommandId() == nCommandId)
                return pButton;
        }
        // A widget or spacer item has no layout, and the null test at the top ends that call. Only
        // nested layouts are searched, not the inside of container widgets such as the one
        // AddSeparator makes.
        if (CQMToolBtn* pNested = BlueTabFindButton(pItem->layout(), nCommandId))
            return pNested;
    }
    return nullptr;
}

} // namespace

CBlueTabBar::CBlueTabBar(QWidget* pParent)
    : QToolBar(pParent)
    , m_pForm(std::make_unique<Ui::CBlueTabBar>())
    , m_pFormWidget(new QWidget(this))
{
    m_pForm->setupUi(m_pFormWidget);
    addWidget(m_pFormWidget);
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setObjectName(QStringLiteral("CBlueTabBar"));

    if (const CTheme* pTheme = GetCurrentTheme()) {
        m_pForm->tabWidget->setStyleSheet(pTheme->GetTabWidgetStyleSheet());
        m_pFormWidget->setStyleSheet(pTheme->GetTabBarStyleSheet());
        const QString pageSheet = pTheme->GetTabPageStyleSheet();
        for (QMQtBluePageWidget* pPage :
            { m_pForm->tabInputOutput, m_pForm->tabNoteEditor, m_pForm->tabTools, m_pForm->tabPlayback,
                m_pForm->tabImageEditor, m_pForm->tabPrintPreview, m_pForm->tabSymbolLocator }) {
            pPage->setStyleSheet(pageSheet);
            pPage->GetScrollContent()->setStyleSheet(pageSheet);
        }
    }

    QTabWidget* pTabs = m_pForm->tabWidget;
    // This must come before any removeTab, since the tab widget forgets the text of a tab it
    // drops.
    for (int nFlag : kBlueTabFlags)
        m_tabTexts[nFlag] = pTabs->tabText(pTabs->indexOf(GetPage(nFlag)));

    QFont font = pTabs->font();
    // The point size is -1 for a font set in pixels; such a font only becomes bold. The scaled
    // size is cut to a whole number: 9 points give 10.8 and so 10.
    const int nPointSize = font.pointSize();
    if (nPointSize > 0)
        font.setPointSize(int(nPointSize * kBlueTabFontScale));
    font.setBold(true);
    pTabs->setFont(font);

    const int nSymbolLocator = pTabs->indexOf(m_pForm->tabSymbolLocator);
    if (nSymbolLocator >= 0)
        pTabs->removeTab(nSymbolLocator);
    // removeTab does not delete the page, which keeps its parent; the explicit hide stops it from
    // appearing when that parent is shown.
    m_pForm->tabSymbolLocator->hide();
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares that class.
CBlueTabBar::~CBlueTabBar() = default;

QMQtBlueTabWidget* CBlueTabBar::GetTabWidget() const
{
    return m_pForm->tabWidget;
}

QMQtBluePageWidget* CBlueTabBar::GetBluePage(int nFlag) const
{
    switch (nFlag) {
    case kBlueTabInputOutput:
        return m_pForm->tabInputOutput;
    case kBlueTabNoteEditor:
        return m_pForm->tabNoteEditor;
    case kBlueTabTools:
        return m_pForm->tabTools;
    case kBlueTabPlayback:
        return m_pForm->tabPlayback;
    case kBlueTabImageEditor:
        return m_pForm->tabImageEditor;
    case kBlueTabPrintPreview:
        return m_pForm->tabPrintPreview;
    // Combined flags end here too: 3 is input/output plus note editor, but matches no case.
    default:
        return nullptr;
    }
}

QWidget* CBlueTabBar::GetPage(int nFlag) const
{
    return GetBluePage(nFlag);
}

QHBoxLayout* CBlueTabBar::GetButtonLayout(int nFlag) const
{
    QMQtBluePageWidget* pPage = GetBluePage(nFlag);
    return pPage ? pPage->GetButtonLayout() : nullptr;
}

QWidget* CBlueTabBar::AddButton(int nFlag, int nCommandId, const QSize& size)
{
    QHBoxLayout* pLayout = GetButtonLayout(nFlag);
    if (!pLayout)
        return nullptr;
    // The bar is only the first parent: a layout installed on a widget hands the buttons added to
    // it to that widget, which then owns them.
    auto* pButton = new CQMToolBtn(size, nCommandId, this);
    pLayout->addWidget(pButton);
    return pButton;
}

void CBlueTabBar::AddButtonGroup(int nFlag, const std::vector<ButtonEntry>& buttons)
{
    QHBoxLayout* pLayout = GetButtonLayout(nFlag);
    if (!pLayout)
        return;
    auto* pGroup = new QHBoxLayout();
    pGroup->setSpacing(kBlueTabGroupSpacing);
    pGroup->setContentsMargins(0, 0, 0, 0);
    // The whole row counts as one item of the page's layout, which matters for the index given to
    // InsertWidget. An empty list still adds an empty row.
    pLayout->addLayout(pGroup);
    for (const ButtonEntry& entry : buttons)
        pGroup->addWidget(new CQMToolBtn(entry.size, entry.nCommandId, this));
}

void CBlueTabBar::AddSeparator(int nFlag)
{
    QHBoxLayout* pLayout = GetButtonLayout(nFlag);
    if (!pLayout)
        return;
    auto* pContainer = new QWidget();
    auto* pContainerLayout = new QHBoxLayout(pContainer);
    // With a button size of 44 the margin is 11, so the separator needs 11 + 2 + 11 = 24 pixels of
    // width.
    const int nMargin = kBlueTabButtonSize / 4;
    pContainerLayout->setContentsMargins(nMargin, 0, nMargin, 0);
    auto* pLine = new QFrame(pContainer);
    pLine->setFrameShape(QFrame::VLine);
    pLine->setFrameShadow(QFrame::Plain);
    pLine->setFixedSize(kBlueTabSeparatorWidth, kBlueTabButtonSize);
    if (const CTheme* pTheme = GetCurrentTheme())
        pLine->setStyleSheet(pTheme->GetSeparatorStyleSheet(kBlueTabSeparatorWidth, kBlueTabButtonSize));
    pContainerLayout->addWidget(pLine);
    pLayout->addWidget(pContainer);
}

void CBlueTabBar::AddStretch(int nFlag)
{
    if (QHBoxLayout* pLayout = GetButtonLayout(nFlag))
        pLayout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void CBlueTabBar::InsertWidget(int nFlag, QWidget* pWidget, int nIndex)
{
    QHBoxLayout* pLayout = GetButtonLayout(nFlag);
    if (!pLayout || !pWidget)
        return;
    // Qt takes a negative index as "append". With 3 items, index 3 already inserts at the end,
    // while 4 or -7 becomes -1. Rows, separators and stretches count as items.
    if (nIndex < 0 || nIndex > pLayout->count())
        nIndex = -1;
    pLayout->insertWidget(nIndex, pWidget);
}

CQMToolBtn* CBlueTabBar::FindButton(int nFlag, int nCommandId) const
{
    return BlueTabFindButton(GetButtonLayout(nFlag), nCommandId);
}

int CBlueTabBar::GetCurrentPage() const
{
    const QWidget* pCurrent = m_pForm->tabWidget->currentWidget();
    for (int nFlag : kBlueTabFlags) {
        if (pCurrent && GetPage(nFlag) == pCurrent)
            return nFlag;
    }
    return kBlueTabInputOutput;
}

void CBlueTabBar::SelectPage(int nFlag)
{
    QWidget* pPage = GetPage(nFlag);
    // A page hidden by ShowPage is still found by its flag but has index -1, so it cannot become
    // current.
    if (pPage && m_pForm->tabWidget->indexOf(pPage) >= 0)
        m_pForm->tabWidget->setCurrentWidget(pPage);
}

void CBlueTabBar::ShowPage(int nFlag, bool bShow)
{
    QWidget* pPage = GetPage(nFlag);
    if (!pPage)
        return;
    QTabWidget* pTabs = m_pForm->tabWidget;
    const int nIndex = pTabs->indexOf(pPage);
    // A page that already has its tab is left alone, so a repeated call does not move it to the
    // end.
    if (bShow) {
        // The tab widget's stack shows the page while its tab is current.
        if (nIndex < 0)
            pTabs->addTab(pPage, m_tabTexts[nFlag]);
    } else {
        if (nIndex >= 0)
            pTabs->removeTab(nIndex);
        // Runs even when the tab was already gone. Without its tab the page is no longer managed
        // by the stack, so it has to be hidden itself.
        pPage->hide();
    }
}

void CBlueTabBar::EnablePages(int nMask, bool bEnable)
{
    QTabWidget* pTabs = m_pForm->tabWidget;
    for (int nFlag : kBlueTabFlags) {
        // A mask of 5 (1 + 4) reaches the input/output and tools pages; bits that belong to no
        // page are ignored.
        if (!(nMask & nFlag))
            continue;
        QWidget* pPage = GetPage(nFlag);
        pPage->setEnabled(bEnable);
        const int nIndex = pTabs->indexOf(pPage);
        if (nIndex >= 0)
            pTabs->setTabEnabled(nIndex, bEnable);
    }
}

} // namespace qm
