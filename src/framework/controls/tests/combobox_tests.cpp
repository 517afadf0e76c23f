/*
 * Tests the combo box wrapper on a plain QComboBox, an editable one and one made by Create. SetUp
 * adds the plain widget under ID 100, fetches its wrapper and starts counting currentIndexChanged.
 * The tests change items and selection through the wrapper, then read them back through it or from
 * the Qt widget; several end by checking that the counter is still 0, as changes made by code must
 * raise no signal.
 */
#include "framework/controls/combobox.h"

#include "controlstestform.h"
#include "framework/controls/editcombobox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>

#include <cstring>

namespace qm {

namespace {

// Gives each test the same combo box from both sides: pWidget is the Qt widget, pCombo the wrapper
// found by its ID. A failed assertion in SetUp keeps the test body from running, so the tests use
// pCombo without checking it.
class ComboBoxTest : public test::ControlsFormTest
{
protected:
    void SetUp() override
    {
        ControlsFormTest::SetUp();
        pWidget = Add(new QComboBox(&form), 100);
        pCombo = dynamic_cast<CComboBox*>(wnd.GetDlgItem(100));
        ASSERT_NE(pCombo, nullptr);
        // qOverload picks the int version, as Qt 5 has a second signal of this name that takes a
        // string.
        pChanges = test::CountSignal(pWidget, qOverload<int>(&QComboBox::currentIndexChanged));
    }

    QComboBox* pWidget = nullptr;
    CComboBox* pCombo = nullptr;
    int* pChanges = nullptr;
};

} // namespace

TEST_F(ComboBoxTest, ItemDataFollowTheirItems)
{
    ASSERT_EQ(pCombo->AddString("Piano"), 0);
    ASSERT_EQ(pCombo->AddString("Organ"), 1);
    // The value is tied to "Organ", not to index 1: inserting "Harp" in front moves it to index 2,
    // and deleting "Harp" moves it back to 1.
    EXPECT_EQ(pCombo->SetItemData(1, 0x4711), 1);
    EXPECT_EQ(pCombo->InsertString(0, "Harp"), 0);
    EXPECT_EQ(pCombo->GetItemData(2), DWORD_PTR(0x4711));
    EXPECT_EQ(pCombo->GetItemData(1), kItemDataError); // "Piano" has none
    // The answer is the number of items left.
    EXPECT_EQ(pCombo->DeleteString(0), 2);
    EXPECT_EQ(pCombo->GetItemData(1), DWORD_PTR(0x4711));

    // "Organ" returns at index 1 below, where 0x4711 was kept, and must not inherit it.
    pCombo->ResetContent();
    EXPECT_EQ(pCombo->GetCount(), 0);
    ASSERT_EQ(pCombo->AddString("Celesta"), 0);
    ASSERT_EQ(pCombo->AddString("Organ"), 1);
    EXPECT_EQ(pCombo->GetItemData(1), kItemDataError);
    int nValue = 3;
    EXPECT_EQ(pCombo->SetItemDataPtr(0, &nValue), 1);
    EXPECT_EQ(pCombo->GetItemDataPtr(0), &nValue);
    EXPECT_EQ(*pChanges, 0);
}

// An owner-drawn combo box without strings is given item objects that insert themselves; the
// object becomes the item's data. A text-holding combo box keeps the text.
TEST_F(ComboBoxTest, OwnerDrawnItemsInsertThemselvesAndAreTheirData)
{
    // With bInserts false the item plays one that adds nothing to the combo box, which
    // InsertString must notice.
    struct CInstrumentItem : QMQtComboBoxItem
    {
        explicit CInstrumentItem(const char* lpszName, bool bInserts = true)
            : name(lpszName)
            , bInserts(bInserts)
        {
        }
        void InsertInto(QComboBox* pComboBox, int nIndex) override
        {
            if (bInserts)
                pComboBox->insertItem(nIndex, QString::fromUtf8(name));
        }
        const char* name;
        bool bInserts;
    };
    CInstrumentItem violin("Violin");
    CInstrumentItem viola("Viola");
    CInstrumentItem broken("Cello", false);
    // The style has to change before the first AddString, since it decides whether the argument is
    // read as text or as an item object.
    pCombo->ModifyStyle(CBS_HASSTRINGS, CBS_OWNERDRAWFIXED);
    // AddString and InsertString take a text pointer, so the address of an item object has to be
    // passed as one.
    const auto asText = [](QMQtComboBoxItem* pItem) { return reinterpret_cast<const char*>(pItem); };
    ASSERT_EQ(pCombo->AddString(asText(&violin)), 0);
    // Inserting at 0 pushes "Violin" to index 1, and its data must move along.
    ASSERT_EQ(pCombo->InsertString(0, asText(&viola)), 0);
    EXPECT_EQ(pCombo->InsertString(1, asText(&broken)), CB_ERR) << "an item that did not insert itself";
    EXPECT_EQ(pCombo->GetCount(), 2);
    EXPECT_EQ(pWidget->itemText(0), QString("Viola"));
    EXPECT_EQ(pCombo->GetItemDataPtr(0), static_cast<void*>(&viola));
    EXPECT_EQ(pCombo->GetItemDataPtr(1), static_cast<void*>(&violin));
    EXPECT_EQ(*pChanges, 0);

    // With the strings style back, the same call copies text again and sets no item data.
    pCombo->ModifyStyle(0, CBS_HASSTRINGS);
    ASSERT_EQ(pCombo->AddString("Harp"), 2);
    EXPECT_EQ(pWidget->itemText(2), QString("Harp"));
    EXPECT_EQ(pCombo->GetItemData(2), kItemDataError);
}

TEST_F(ComboBoxTest, IndexesOutsideTheItemsAnswerCbErr)
{
    // In an empty combo box even index 0 is outside.
    EXPECT_EQ(pCombo->DeleteString(0), CB_ERR);
    EXPECT_EQ(pCombo->SetCurSel(0), CB_ERR);
    pCombo->AddString("a");
    pCombo->AddString("b");
    // The calls run while the array is being filled, in the order written, against the two items
    // "a" and "b". The count and selection checked after the loop show that none of them changed
    // anything.
    const struct
    {
        const char* lpszCall;
        int nResult;
    } cases[] = {
        { "SetCurSel(count)", pCombo->SetCurSel(2) },
        { "SetCurSel(-2)", pCombo->SetCurSel(-2) },
        { "InsertString(3)", pCombo->InsertString(3, "x") },
        { "InsertString(-1)", pCombo->InsertString(-1, "x") },
        { "DeleteString(2)", pCombo->DeleteString(2) },
        { "SetItemData(count)", pCombo->SetItemData(2, 1) },
        { "SetItemData(-1)", pCombo->SetItemData(-1, 1) },
        { "GetLBTextLen(2)", pCombo->GetLBTextLen(2) },
        { "FindStringExact(-2)", pCombo->FindStringExact(-2, "a") },
        { "FindStringExact(null)", pCombo->FindStringExact(-1, nullptr) },
        { "SelectString(count)", pCombo->SelectString(2, "a") },
        { "SetItemHeight(0)", pCombo->SetItemHeight(0, 5) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nResult, CB_ERR) << c.lpszCall;
    EXPECT_EQ(pCombo->GetItemData(2), kItemDataError);
    EXPECT_EQ(pCombo->GetCount(), 2);
    EXPECT_EQ(pCombo->GetCurSel(), 0); // Qt selects the first item added
}

TEST_F(ComboBoxTest, SelectionIsSetWithoutSignals)
{
    for (const char* lpszText : { "Largo", "Adagio", "Presto" })
        pCombo->AddString(lpszText);
    EXPECT_EQ(pCombo->SetCurSel(2), 2);
    EXPECT_EQ(pCombo->GetCurSel(), 2);
    EXPECT_EQ(pCombo->SetCurSel(-1), -1);
    EXPECT_EQ(pCombo->GetCurSel(), -1);
    // The search starts after index 1, looks at "Presto" and goes on from the top to find index 0.
    EXPECT_EQ(pCombo->SelectString(1, "Largo"), 0); // wraps around
    EXPECT_EQ(pCombo->GetCurSel(), 0);
    // The case of the letters counts, so "largo" does not match "Largo".
    EXPECT_EQ(pCombo->SelectString(-1, "largo"), CB_ERR);
    EXPECT_EQ(pCombo->FindStringExact(-1, "Presto"), 2);
    // Index 2 is the last item, so nothing is left to search after it.
    EXPECT_EQ(pCombo->FindStringExact(2, "Presto"), CB_ERR); // no wrap-around
    EXPECT_EQ(*pChanges, 0);
}

TEST_F(ComboBoxTest, GetLBTextTakesTheBufferSize)
{
    pCombo->AddString("Fl\xC3\xB6te"); // 6 bytes
    char buffer[8];
    // The filler makes visible which bytes a call wrote.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(pCombo->GetLBText(0, buffer, int(sizeof buffer)), 6);
    EXPECT_STREQ(buffer, "Fl\xC3\xB6te");
    // Too small: cut before the two-byte character, terminated, nothing written beyond.
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 4 leaves three bytes for text beside the terminator. The third would be the first
    // half of the two-byte character, so the copy stops after "Fl" and answers 2.
    EXPECT_EQ(pCombo->GetLBText(0, buffer, 4), 2);
    EXPECT_STREQ(buffer, "Fl");
    // The first byte past the given size of 4.
    EXPECT_EQ(buffer[4], 'x');
    // A size of 0 has no room even for the terminator.
    EXPECT_EQ(pCombo->GetLBText(0, buffer, 0), CB_ERR);
    EXPECT_EQ(pCombo->GetLBText(0, nullptr, 8), CB_ERR);
    EXPECT_EQ(pCombo->GetLBText(1, buffer, 8), CB_ERR);
    CString text("old");
    // An index outside the items empties the string, so no old text is taken for an item's.
    pCombo->GetLBText(1, text);
    EXPECT_TRUE(text.IsEmpty());
    pCombo->GetLBText(0, text);
    EXPECT_EQ(text, CString("Fl\xC3\xB6te"));
    EXPECT_EQ(pCombo->GetLBTextLen(0), 6);
}

TEST_F(ComboBoxTest, EditableComboAnswersItsRealSelection)
{
    auto* pEditable = Add(new QMQtEditComboBox(&form), 101);
    auto* pEdit = dynamic_cast<CComboBox*>(wnd.GetDlgItem(101));
    ASSERT_NE(pEdit, nullptr);
    EXPECT_EQ(pEdit->GetKind(), kind::EditComboBox);
    pEdit->AddString("Soprano");
    pEdit->AddString("Alto");
    pEdit->SetCurSel(1);
    EXPECT_EQ(pEdit->GetCurSel(), 1);
    // The text no longer equals the chosen item "Alto", so the wrapper must answer that no item is
    // selected.
    pEditable->lineEdit()->setText("Alto 2");
    EXPECT_EQ(pEdit->GetCurSel(), CB_ERR);
    // The limit belongs to the line edit, so it succeeds here and fails for the plain combo box.
    EXPECT_TRUE(pEdit->LimitText(3));
    EXPECT_EQ(pEditable->lineEdit()->maxLength(), 3);
    EXPECT_FALSE(pCombo->LimitText(3)); // no edit part
}

TEST_F(ComboBoxTest, CreateCutsTheHeightAndEnableItemDisables)
{
    CComboBox created;
    // On Windows the height given for a drop-down combo box includes its list; here 200 is cut to
    // 20 for the closed field.
    ASSERT_TRUE(created.Create(0, CRect(0, 0, 120, 200), &wnd, 102));
    EXPECT_EQ(created.GetSafeHwnd()->height(), 20);
    // The style passed to Create was 0, so Create itself adds the strings style.
    EXPECT_TRUE(created.GetStyle() & CBS_HASSTRINGS);
    // Index -1 means the field itself, not an item; setting 10 makes the widget 30 high.
    EXPECT_EQ(created.SetItemHeight(-1, 10), 0);
    EXPECT_EQ(created.GetSafeHwnd()->height(), 30);
    created.AddString("a");
    created.EnableItem(0, FALSE);
    // QComboBox has no call that tells whether an item is enabled, so the state is read from its
    // model.
    auto* pModel = qobject_cast<QStandardItemModel*>(created.GetComboBox()->model());
    ASSERT_NE(pModel, nullptr);
    EXPECT_FALSE(pModel->item(0)->isEnabled());
    // Index 5 is beyond the single item and must be ignored.
    created.EnableItem(5, FALSE);
    EXPECT_FALSE(created.GetDroppedState());
}

} // namespace qm
