/*
 * Exercises the list box and list control wrappers over real Qt widgets and compares return
 * values, item contents and hook calls with fixed expectations. Each fixture places one widget on
 * the inherited form and pairs it with a wrapper, so a test can act through one side and read the
 * result through the other. Tests that need a recording subclass add a second widget, bind it with
 * SubclassDlgItem and detach it before the local wrapper goes out of scope. The reflection test at
 * the end uses no fixture and feeds messages straight into OnChildNotify.
 */
#include "framework/controls/listbox.h"

#include "controlstestform.h"
#include "framework/controls/listboxdelegate.h"
#include "framework/controls/listctrl.h"
#include "framework/gdi/dc.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include <string>
#include <utility>

namespace qm {

namespace {

// pWidget and pList are two views of the same list: one is the Qt widget, the other the wrapper
// that the dialog window hands out for id 200.
class ListBoxTest : public test::ControlsFormTest
{
protected:
    void SetUp() override
    {
        // The form and wnd used below are inherited, so the base set-up has to run first.
        ControlsFormTest::SetUp();
        pWidget = Add(new QListWidget(&form), 200);
        pWidget->setSelectionMode(QAbstractItemView::MultiSelection);
        // The cast yields null for a wrapper of another class; the fatal assertion then keeps the
        // test body from running with a null pList.
        pList = dynamic_cast<CListBox*>(wnd.GetDlgItem(200));
        ASSERT_NE(pList, nullptr);
        // The counter is reached through a pointer, so *pSelections shows the signals raised up to
        // the moment it is read.
        pSelections = test::CountSignal(pWidget, &QListWidget::itemSelectionChanged);
    }

    std::vector<CString> Texts() const
    {
        std::vector<CString> texts;
        for (int i = 0; i < pList->GetCount(); ++i) {
            CString text;
            pList->GetText(i, text);
            texts.push_back(text);
        }
        return texts;
    }

    QListWidget* pWidget = nullptr;
    CListBox* pList = nullptr;
    int* pSelections = nullptr;
};

// Counts the hook calls of a list box.
class CHookCountListBox : public CListBox
{
public:
    LRESULT OnItemInserted(WPARAM wParam, LPARAM) override
    {
        // wParam carries the row the item ended up in, not the index the caller passed: inserting
        // at -1 into two items records 2.
        inserted.push_back(int(wParam));
        return 0;
    }
    LRESULT OnItemDeleted(WPARAM wParam, LPARAM) override
    {
        deleted.push_back(int(wParam));
        return 0;
    }
    LRESULT OnContentReset(WPARAM, LPARAM) override
    {
        ++nResets;
        return 0;
    }
    // The added 10 tells the hook's result apart from the plain count: three stops give 13.
    LRESULT OnSetTabStops(WPARAM wParam, LPARAM) override { return LRESULT(wParam) + 10; }

    std::vector<int> inserted;
    std::vector<int> deleted;
    int nResets = 0;
};

// Records the owner-draw operations that reflected messages reach.
class CReflectListBox : public CListBox
{
public:
    void MeasureItem(LPMEASUREITEMSTRUCT) override { calls.push_back("measure"); }
    void DeleteItem(LPDELETEITEMSTRUCT) override { calls.push_back("delete"); }
    int CompareItem(LPCOMPAREITEMSTRUCT) override
    {
        calls.push_back("compare");
        return -1;
    }
    // Packs both arguments into one number, so a swapped or lost one shows: key 40 at index 3
    // gives 4003. This reads back clearly only for indexes below 100.
    int VKeyToItem(UINT nKey, UINT nIndex) override
    {
        calls.push_back("vkey");
        return int(nKey * 100 + nIndex);
    }
    int CharToItem(UINT nChar, UINT nIndex) override
    {
        calls.push_back("char");
        return int(nChar * 100 + nIndex);
    }
    // As the data exchange binds it: the dialog's form is its container.
    void SetContainer(QWidget* pContainer) { m_pContainerWidget = pContainer; }
    // DrawItem is not overridden above, so a draw request leaves this list empty and is seen in
    // the parent window's record instead.
    std::vector<std::string> calls;
};

// A dialog window that records the draw requests its owner-drawn controls hand it.
class CDrawItemParentWnd : public CWnd
{
public:
    // Keeps the pointer, not a copy, so that the test can check that the very same record arrives;
    // it is valid only as long as the sender's record.
    void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pDrawItem) override { drawn.emplace_back(nIDCtl, pDrawItem); }
    std::vector<std::pair<int, DRAWITEMSTRUCT*>> drawn;
};

// Keeps what the item delegate hands to DrawItem.
class CRecordingDrawListBox : public CListBox
{
public:
    // The record is copied and the colours are read during the call, as the device context belongs
    // to a painter that ends before the checks run.
    struct Drawn
    {
        DRAWITEMSTRUCT record;
        COLORREF text;
        COLORREF background;
    };
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
        // 0xFFFFFFFF stands for a missing context. It cannot equal an expected colour, because RGB
        // leaves the top byte zero.
        drawn.push_back({ *lpDrawItemStruct, pDC ? pDC->GetTextColor() : 0xFFFFFFFFu,
            pDC ? pDC->GetBkColor() : 0xFFFFFFFFu });
    }
    std::vector<Drawn> drawn;
};

} // namespace

TEST_F(ListBoxTest, SortedInsertPositionsFollowTheBytes)
{
    pList->ModifyStyle(0, LBS_SORT);
    EXPECT_EQ(pList->AddString("b"), 0);
    EXPECT_EQ(pList->AddString("d"), 1);
    EXPECT_EQ(pList->AddString("c"), 1);
    // An equal string goes behind the one already there: with b, c, d in the list the second d
    // lands at 3, not 2.
    EXPECT_EQ(pList->AddString("d"), 3);
    EXPECT_EQ(pList->AddString("B"), 0); // case counts: upper case sorts first
    EXPECT_EQ(pList->AddString("\xC3\xA9"), 5); // UTF-8 bytes above ASCII go last
    EXPECT_EQ(Texts(), (std::vector<CString> { "B", "b", "c", "d", "d", "\xC3\xA9" }));

    pList->ModifyStyle(LBS_SORT, 0);
    // Without the sort style the string is appended: six items give index 6, although "a" would
    // sort to 1.
    EXPECT_EQ(pList->AddString("a"), 6);
}

TEST_F(ListBoxTest, SelectionCallsChangeNothingTheDialogHears)
{
    for (const char* lpszText : { "one", "two", "three" })
        pList->AddString(lpszText);
    // Index -1 addresses all the items at once.
    EXPECT_EQ(pList->SetSel(-1, TRUE), 1);
    EXPECT_EQ(pList->GetSelCount(), 3);
    EXPECT_EQ(pList->GetCurSel(), LB_ERR); // more than one selected
    // The -9 entries show which slots are written: a limit of 2 fills two and leaves the third
    // alone, though three items are selected.
    int indexes[5] = { -9, -9, -9, -9, -9 };
    EXPECT_EQ(pList->GetSelItems(2, indexes), 2);
    EXPECT_EQ(indexes[0], 0);
    EXPECT_EQ(indexes[1], 1);
    EXPECT_EQ(indexes[2], -9);
    // The end may lie past the last item: rows 1 and 2 are cleared, yet the result is 9, which is
    // 9 - 1 + 1 for the range asked for. The reversed range below gives 1 - 2 + 1 = 0.
    EXPECT_EQ(pList->SelItemRange(FALSE, 1, 9), 9);
    EXPECT_EQ(pList->GetSel(0), 1);
    EXPECT_EQ(pList->GetSel(1), 0);
    EXPECT_EQ(pList->SelItemRange(TRUE, 2, 1), 0);
    // Here -1 means no selection and counts as success, so the result is 0 and not LB_ERR.
    EXPECT_EQ(pList->SetCurSel(-1), 0);
    EXPECT_EQ(pList->GetSelCount(), 0);
    pWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    EXPECT_EQ(pList->SetCurSel(2), 0);
    EXPECT_EQ(pList->GetCurSel(), 2);
    // The counter was connected in SetUp, so this covers every selection call above: none may
    // raise itemSelectionChanged.
    EXPECT_EQ(*pSelections, 0);
}

TEST_F(ListBoxTest, ItemHeightsRectanglesAndHits)
{
    form.show();
    for (const char* lpszText : { "one", "two", "three" })
        pList->AddString(lpszText);
    EXPECT_EQ(pList->SetItemHeight(1, 30), 1);
    // Qt delays item layout; running it now makes the rectangle below reflect the new height.
    pWidget->doItemsLayout();
    EXPECT_EQ(pList->GetItemHeight(1), 30);
    CRect second;
    ASSERT_EQ(pList->GetItemRect(1, &second), 0);
    // An inclusive bottom is one less than top plus height: a 30 pixel row at top 20 ends at 49,
    // hence the + 1.
    EXPECT_EQ(second.bottom - second.top + 1, 30) << "Qt's inclusive bottom";
    // Starts as TRUE so that the check for false proves the call wrote it.
    BOOL bOutside = TRUE;
    EXPECT_EQ(pList->ItemFromPoint(CPoint(second.left + 2, second.top + 15), bOutside), 1);
    EXPECT_FALSE(bOutside);
    EXPECT_EQ(pList->ItemFromPoint(CPoint(2, 1000), bOutside), LB_ERR) << "below the items";
    EXPECT_EQ(pList->SetItemHeight(3, 30), LB_ERR);
}

TEST_F(ListBoxTest, ErrorValuesOutsideTheItems)
{
    EXPECT_EQ(pList->DeleteString(0), LB_ERR);
    EXPECT_EQ(pList->SetCurSel(0), LB_ERR);
    pList->AddString("x");
    // The calls run in the order written, against a list holding only "x". Each is expected to
    // fail and change nothing, so that index 1 stays out of range for the later ones.
    const struct
    {
        const char* lpszCall;
        int nResult;
    } cases[] = {
        { "InsertString(2)", pList->InsertString(2, "y") },
        { "InsertString(-2)", pList->InsertString(-2, "y") },
        { "DeleteString(1)", pList->DeleteString(1) },
        { "DeleteString(-1)", pList->DeleteString(UINT(-1)) },
        { "GetSel(1)", pList->GetSel(1) },
        { "SetSel(1)", pList->SetSel(1) },
        { "SetSel(-2)", pList->SetSel(-2) },
        { "SetItemData(1)", pList->SetItemData(1, 5) },
        { "FindStringExact(2)", pList->FindStringExact(2, "x") },
        { "FindStringExact(null)", pList->FindStringExact(0, nullptr) },
        { "SetItemHeight(1)", pList->SetItemHeight(1, 5) },
        { "SetCurSel(1)", pList->SetCurSel(1) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nResult, LB_ERR) << c.lpszCall;
    EXPECT_EQ(pList->GetItemData(1), kItemDataError);
    // A failed GetText must leave the caller's string as it was.
    CString text("kept");
    pList->GetText(3, text);
    EXPECT_EQ(text, CString("kept"));
    // -1 appends. The result 1 also shows that the failed insertions above added nothing.
    EXPECT_EQ(pList->InsertString(-1, "y"), 1);
    EXPECT_EQ(pList->FindStringExact(1, "y"), 1); // the start item itself counts
}

TEST_F(ListBoxTest, TheTopIndexIsTheRowSetOnTopAlsoBeforeTheListIsShown)
{
    for (int i = 0; i < 40; ++i)
        pList->AddString("row");
    // Forty rows cannot fit into 100 pixels, so there is something to scroll.
    pWidget->resize(120, 100);
    ASSERT_FALSE(pWidget->isVisible());
    EXPECT_EQ(pList->GetTopIndex(), 0);
    EXPECT_EQ(pList->SetTopIndex(10), 0);
    EXPECT_EQ(pList->GetTopIndex(), 10);
    // The result is a success code, not the previous top row, which was 10 here.
    EXPECT_EQ(pList->SetTopIndex(3), 0) << "upwards too";
    EXPECT_EQ(pList->GetTopIndex(), 3);
    EXPECT_EQ(pList->SetTopIndex(40), LB_ERR);
    EXPECT_EQ(pList->GetTopIndex(), 3);
}

TEST_F(ListBoxTest, ItemDataCaretAndTabStops)
{
    pList->AddString("a");
    pList->AddString("b");
    EXPECT_EQ(pList->SetItemData(1, 0xBEEF), 0);
    EXPECT_EQ(pList->GetItemData(1), DWORD_PTR(0xBEEF));
    EXPECT_EQ(pList->GetItemData(0), DWORD_PTR(0));
    // Item data lives under Qt::UserRole, so a value stored through Qt is read back by the
    // wrapper.
    pWidget->item(0)->setData(Qt::UserRole, 77);
    EXPECT_EQ(pList->GetItemData(0), DWORD_PTR(77));

    pWidget->setCurrentRow(1);
    EXPECT_EQ(pList->GetCaretIndex(), 1);
    EXPECT_EQ(pList->SetCaretIndex(0), 0);
    EXPECT_EQ(pList->GetCaretIndex(), 0);
    EXPECT_EQ(pWidget->currentRow(), 1);
    // The anchor is the current item, which the caret does not move.
    EXPECT_EQ(pList->GetAnchorIndex(), 1);
    // Moving the current item moves the caret with it again.
    pWidget->setCurrentRow(0);
    EXPECT_EQ(pList->GetCaretIndex(), 0);
    EXPECT_EQ(pList->SetCaretIndex(1), 0);
    EXPECT_EQ(pList->GetCaretIndex(), 1);
    // Leaves row 0 and returns to it. The caret was set to 1 while row 0 was current, and that
    // setting must not come back when row 0 is current again.
    pWidget->setCurrentRow(1);
    pWidget->setCurrentRow(0);
    EXPECT_EQ(pList->GetCaretIndex(), 0);
    pWidget->setCurrentRow(-1);
    EXPECT_EQ(pList->GetAnchorIndex(), -1);

    const int stops[] = { 40, 80 };
    pList->SetTabStops(2, stops);
    EXPECT_EQ(pList->GetTabStopCount(), 2);
    int copy[2] = { 0, 0 };
    // Asking for more stops than the two stored copies none, so copy keeps its zeros.
    pList->GetTabStops(3, copy);
    EXPECT_EQ(copy[0], 0);
    pList->GetTabStops(2, copy);
    EXPECT_EQ(copy[1], 80);
    EXPECT_FALSE(pList->SetTabStops(2, nullptr));
}

// The delegate draws each row through DrawItem with the owner-draw record of a list box: its id, the
// row, the selection state, the row's data and rectangle (after the check box, when there is one),
// and a context over the painter whose colours are the painter's pen and brush.
TEST_F(ListBoxTest, ItemDelegateHandsEachRowToDrawItem)
{
    auto* pOther = Add(new QListWidget(&form), 202);
    CRecordingDrawListBox list;
    ASSERT_TRUE(list.SubclassDlgItem(202, &wnd));
    list.AddString("plain");
    list.AddString("checked");
    list.SetItemData(1, 77);
    pOther->item(1)->setCheckState(Qt::Checked);
    list.InstallItemDelegate();
    QAbstractItemDelegate* pDelegate = pOther->itemDelegate();
    ASSERT_NE(dynamic_cast<QMQtListBoxDelegate*>(pDelegate), nullptr);

    QImage canvas(200, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.setPen(QColor(10, 20, 30));
    painter.setBrush(QColor(40, 50, 60));
    QStyleOptionViewItem option;
    // The rectangle and state are then set by hand, so the expected records do not depend on how
    // the widget is shown.
    option.initFrom(pOther);
    option.rect = QRect(0, 0, 200, 20);
    option.state = QStyle::State_Enabled;
    pDelegate->paint(&painter, option, pOther->model()->index(0, 0));
    option.rect = QRect(0, 20, 200, 20);
    option.state |= QStyle::State_Selected;
    pDelegate->paint(&painter, option, pOther->model()->index(1, 0));
    painter.end();

    ASSERT_EQ(list.drawn.size(), 2u);
    const DRAWITEMSTRUCT& first = list.drawn[0].record;
    EXPECT_EQ(first.CtlType, UINT(ODT_LISTBOX));
    EXPECT_EQ(first.CtlID, 202u);
    EXPECT_EQ(first.itemID, 0u);
    EXPECT_EQ(first.itemAction, UINT(ODA_DRAWENTIRE));
    EXPECT_EQ(first.itemState, 0u);
    // Right and bottom are exclusive here, 200 and 20, unlike the inclusive bottom that
    // GetItemRect reports.
    EXPECT_EQ(CRect(first.rcItem), CRect(0, 0, 200, 20));
    EXPECT_EQ(list.drawn[0].text, RGB(10, 20, 30));
    EXPECT_EQ(list.drawn[0].background, RGB(40, 50, 60));
    const DRAWITEMSTRUCT& second = list.drawn[1].record;
    EXPECT_EQ(second.itemID, 1u);
    EXPECT_EQ(second.itemState, UINT(ODS_SELECTED));
    EXPECT_EQ(second.itemData, 77u);
    EXPECT_GT(second.rcItem.left, 0) << "the row starts after its check box";
    EXPECT_EQ(second.rcItem.right, 200);
    EXPECT_EQ(second.rcItem.top, 20);
    list.Detach();
}

TEST_F(ListBoxTest, HooksSeeEveryInsertDeleteAndReset)
{
    auto* pOther = Add(new QListWidget(&form), 201);
    CHookCountListBox hooked;
    ASSERT_TRUE(hooked.SubclassDlgItem(201, &wnd));
    hooked.AddString("a");
    hooked.InsertString(0, "b");
    hooked.InsertString(-1, "c");
    EXPECT_EQ(hooked.inserted, (std::vector<int> { 0, 0, 2 }));
    // Returns the number of items left, 2 of 3.
    EXPECT_EQ(hooked.DeleteString(1), 2);
    EXPECT_EQ(hooked.deleted, (std::vector<int> { 1 }));
    hooked.ResetContent();
    EXPECT_EQ(hooked.nResets, 1);
    EXPECT_EQ(pOther->count(), 0);
    const int stops[] = { 10, 20, 30 };
    EXPECT_EQ(hooked.SetTabStops(3, stops), 13);
    hooked.Detach();
}

TEST_F(ListBoxTest, WithoutStringsThePointerIsTheData)
{
    pList->SetHasStrings(false);
    // Only the pointer is kept as item data and no text is copied, so the record must outlive the
    // item.
    static const char kRecord[] = "record";
    EXPECT_EQ(pList->AddString(kRecord), 0);
    EXPECT_EQ(pList->GetItemDataPtr(0), static_cast<const void*>(kRecord));
    EXPECT_TRUE(pWidget->item(0)->text().isEmpty());
}

TEST_F(ListBoxTest, CreateMakesAListWidget)
{
    CListBox created;
    ASSERT_TRUE(created.Create(LBS_EXTENDEDSEL, CRect(0, 0, 100, 100), &wnd, 202));
    ASSERT_NE(created.GetListWidget(), nullptr);
    EXPECT_EQ(created.GetListWidget()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(created.GetKind(), kind::ListBox);
}

// --- CListCtrl ------------------------------------------------------------------------------------------

namespace {

class ListCtrlTest : public test::ControlsFormTest
{
protected:
    void SetUp() override
    {
        ControlsFormTest::SetUp();
        pTable = Add(new QTableWidget(0, 2, &form), 300);
        // List controls get no wrapper on demand; dialogs bind them.
        EXPECT_EQ(wnd.GetDlgItem(300), nullptr);
        ASSERT_TRUE(list.Attach(pTable));
        EXPECT_EQ(list.GetParent(), &wnd);
    }
    void TearDown() override
    {
        // Detaches before the base tear-down, the reverse of the order in SetUp.
        list.Detach();
        ControlsFormTest::TearDown();
    }

    QTableWidget* pTable = nullptr;
    CListCtrl list;
};

} // namespace

TEST_F(ListCtrlTest, NumericTextsAreStoredAsNumbers)
{
    EXPECT_EQ(list.InsertItem(0, "42"), 0);
    EXPECT_EQ(list.InsertItem(1, "4x"), 1);
    EXPECT_EQ(list.InsertItem(-1, "-7"), 2);
    // The type is checked too, since toInt would also turn a stored text "42" into 42.
    EXPECT_EQ(pTable->item(0, 0)->data(Qt::DisplayRole).userType(), int(QMetaType::Int));
    EXPECT_EQ(pTable->item(0, 0)->data(Qt::DisplayRole).toInt(), 42);
    EXPECT_EQ(pTable->item(1, 0)->data(Qt::DisplayRole).userType(), int(QMetaType::QString));
    EXPECT_EQ(pTable->item(2, 0)->data(Qt::DisplayRole).toInt(), -7);
    EXPECT_TRUE(list.SetItemText(1, 1, "12"));
    EXPECT_EQ(list.GetItemText(1, 1), CString("12"));
    // The table has three rows and two columns, so row 3 and column 2 are the first ones out of
    // range.
    EXPECT_FALSE(list.SetItemText(3, 0, "x"));
    EXPECT_FALSE(list.SetItemText(0, 2, "x"));
    EXPECT_EQ(list.InsertItem(5, "x"), -1);
    EXPECT_FALSE(list.Create(0, CRect(0, 0, 10, 10), &wnd, 301));
}

TEST_F(ListCtrlTest, SelectedRowsAreIterated)
{
    for (const char* lpszText : { "a", "b", "c" })
        list.InsertItem(list.GetItemCount(), lpszText);
    EXPECT_EQ(list.GetFirstSelectedItemPosition(), nullptr);
    EXPECT_TRUE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, 0)); // mask without the selection changes nothing
    EXPECT_FALSE(list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(list.GetSelectedCount(), 2u);

    POSITION pos = list.GetFirstSelectedItemPosition();
    // A position is the row plus one, so that row 0 differs from the null that ends the iteration:
    // row 0 is 1, row 2 is 3.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pos), 1u);
    EXPECT_EQ(list.GetNextSelectedItem(pos), 0);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pos), 3u);
    EXPECT_EQ(list.GetNextSelectedItem(pos), 2);
    EXPECT_EQ(pos, nullptr);

    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
    // The search begins after the given row, which is why -1 is needed to include row 0.
    EXPECT_EQ(list.GetNextItem(0, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
    EXPECT_EQ(list.GetNextItem(-1, 0), -1);
    EXPECT_TRUE(list.SetItemState(2, 0, LVIS_SELECTED));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
}

TEST_F(ListCtrlTest, ItemTextBufferDataAndFind)
{
    list.InsertItem(0, "Trumpet");
    list.InsertItem(1, "Trombone");
    list.SetItemText(1, 1, "Tr\xC3\xA9s");
    char buffer[8];
    // Eight bytes hold the seven letters and the terminator exactly.
    EXPECT_EQ(list.GetItemText(0, 0, buffer, int(sizeof buffer)), 7);
    EXPECT_STREQ(buffer, "Trumpet");
    EXPECT_EQ(list.GetItemText(1, 0, buffer, 4), 3);
    EXPECT_STREQ(buffer, "Tro");
    // Size 4 leaves three bytes for text, which would cut the two-byte character in half, so only
    // "Tr" is copied.
    EXPECT_EQ(list.GetItemText(1, 1, buffer, 4), 2); // never ends inside a character
    EXPECT_STREQ(buffer, "Tr");
    // Without a buffer the result is the full length in bytes: the four characters take 5.
    EXPECT_EQ(list.GetItemText(1, 1, nullptr, 0), 5);
    EXPECT_EQ(list.GetItemText(7, 0, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");

    EXPECT_TRUE(list.SetItemData(1, 99));
    EXPECT_EQ(list.GetItemData(1), DWORD_PTR(99));
    EXPECT_EQ(list.GetItemData(2), DWORD_PTR(0));

    LVFINDINFO find;
    find.psz = "Trom";
    // Without the partial flag the whole text has to match, and "Trom" is only a beginning.
    EXPECT_EQ(list.FindItem(&find), -1);
    find.flags = LVFI_PARTIAL;
    EXPECT_EQ(list.FindItem(&find), 1);
    find.psz = "Tr";
    // The search starts after row 0, otherwise "Trumpet" would match first.
    EXPECT_EQ(list.FindItem(&find, 0), 1);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.DeleteItem(1));
    EXPECT_FALSE(list.SortItems(nullptr, 0));
}

} // namespace qm

namespace qm {

TEST(ListBoxReflectionTest, ReflectedOwnerDrawMessagesReachTheListBoxOperations)
{
    RegisterFrameworkControls(true);
    QWidget form;
    CDrawItemParentWnd parent;
    parent.Attach(&form);
    // The id has to be set before SubclassDlgItem looks the widget up by it.
    CWnd::SetControlId(new QListWidget(&form), 210);
    CReflectListBox list;
    ASSERT_TRUE(list.SubclassDlgItem(210, &parent));
    list.SetContainer(&form);

    DRAWITEMSTRUCT draw;
    MEASUREITEMSTRUCT measure;
    DELETEITEMSTRUCT remove;
    COMPAREITEMSTRUCT compare;
    // The key or character is in the low word of wParam and the index in the high word. A result
    // of 77 means the preset value must stay untouched, as those operations return nothing.
    const struct
    {
        UINT nMessage;
        WPARAM wParam;
        LPARAM lParam;
        const char* lpszCall; // null: the list box's own operation hands it on
        LRESULT nResult;
    } cases[] = {
        { WM_DRAWITEM, 0, LPARAM(&draw), nullptr, 77 },
        { WM_MEASUREITEM, 0, LPARAM(&measure), "measure", 77 },
        { WM_DELETEITEM, 0, LPARAM(&remove), "delete", 77 },
        { WM_COMPAREITEM, 0, LPARAM(&compare), "compare", -1 },
        { WM_VKEYTOITEM, WPARAM(3u << 16 | 40u), 0, "vkey", 4003 }, // key 40 at index 3
        { WM_CHARTOITEM, WPARAM(5u << 16 | 65u), 0, "char", 6505 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nMessage);
        list.calls.clear();
        LRESULT nResult = 77;
        EXPECT_TRUE(list.OnChildNotify(c.nMessage, c.wParam, c.lParam, &nResult));
        EXPECT_EQ(nResult, c.nResult);
        if (c.lpszCall)
            EXPECT_EQ(list.calls, std::vector<std::string> { c.lpszCall });
        else
            EXPECT_TRUE(list.calls.empty());
    }
    // Only the draw request reaches the parent. The id 210 comes from the control, as wParam was
    // 0.
    ASSERT_EQ(parent.drawn.size(), 1u);
    EXPECT_EQ(parent.drawn.front().first, 210);
    EXPECT_EQ(parent.drawn.front().second, &draw);

    // The list goes first, while its parent window is still attached to the form.
    list.DestroyWindow();
    parent.DestroyWindow();
}

} // namespace qm
