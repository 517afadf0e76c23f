/*
 * Drives the load and save template dialogs through real modal runs and checks what name each
 * hands back. A small subclass fills the combo box as the dialog opens, as the dialogs' own users
 * do. Each test builds the dialog, then creates a ModalCloser with a callback, and only then calls
 * DoModal; the callback works the widgets by object name while DoModal is still running. Result
 * code, window title and name member are compared after DoModal returns.
 */
#include "dialogs/templatenamedlgs.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <vector>

namespace qm {

namespace {

// As the template dialogs' subclasses do: the names go into the list when the dialog opens.
template <class Base> class NamedTemplatesDlg : public Base
{
public:
    explicit NamedTemplatesDlg(std::vector<const char*> names)
        : m_names(std::move(names))
    {
    }
    // The base class sets itself up first, then the list is replaced by the given names. With
    // names present the first becomes current; an empty list is left without a selection, which
    // the load test's third case depends on.
    BOOL OnInitDialog() override
    {
        Base::OnInitDialog();
        CComboBox& combo = ComboOf(*this);
        combo.ResetContent();
        for (const char* pszName : m_names)
            combo.AddString(pszName);
        if (!m_names.empty())
            combo.SetCurSel(0);
        return TRUE;
    }

private:
    // Overload resolution on the base class picks the combo member, so one template serves both
    // dialogs although their members have different names.
    static CComboBox& ComboOf(CLoadTemplateDlg& dialog) { return dialog.m_comboTemplates; }
    static CComboBox& ComboOf(CSaveTemplateDlg& dialog) { return dialog.m_comboName; }
    // Holds bare pointers, so the strings must outlive the dialog; the tests pass literals.
    std::vector<const char*> m_names;
};

void PressTemplateButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
    // click() runs the connected slots before it returns, so a caller can look at the dialog's
    // state straight afterwards.
    modal->findChild<QDialogButtonBox*>("buttonBox")->button(button)->click();
}

} // namespace

TEST(TemplateNameDlgTest, LoadHandsBackTheSelectedName)
{
    struct Case
    {
        std::vector<const char*> names;
        int selected;
        const char* chosen;
    };
    // The last row has no names: index -1 means no selection in a QComboBox, and OK is still
    // accepted with an empty name.
    const Case cases[] = {
        { { "Guitar", "Bass" }, 1, "Bass" },
        { { "Guitar", "Bass" }, 0, "Guitar" },
        { {}, -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        NamedTemplatesDlg<CLoadTemplateDlg> dialog(c.names);
        test::ModalCloser closer([&](QWidget* modal) {
            auto* combo = modal->findChild<QComboBox*>("templateCombo");
            EXPECT_FALSE(combo->isEditable());
            combo->setCurrentIndex(c.selected);
            PressTemplateButton(modal, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(closer.seenTitle(), QString("Select template to load"));
        EXPECT_STREQ(dialog.m_strTemplate.GetString(), c.chosen);
    }
}

TEST(TemplateNameDlgTest, SaveRefusesOnlyBlankNames)
{
    // picked >= 0 chooses a listed name instead of typing one.
    struct Case
    {
        const char* typed;
        int picked;
        int result;
        const char* name;
    };
    // Blank input, whether empty or spaces, keeps the dialog open, so those rows end in IDCANCEL.
    // " Strings " comes back with its outer spaces, so the name is tested for blankness but not
    // trimmed. Index 1 of the two listed names is "Brass".
    const Case cases[] = {
        { "   ", -1, IDCANCEL, "" },
        { "", -1, IDCANCEL, "" },
        { " Strings ", -1, IDOK, " Strings " },
        { nullptr, 1, IDOK, "Brass" },
    };
    for (const Case& c : cases) {
        // A null typed pointer marks the case that picks from the list, so it is replaced before
        // streaming.
        SCOPED_TRACE(testing::Message() << '"' << (c.typed ? c.typed : "picked") << '"');
        NamedTemplatesDlg<CSaveTemplateDlg> dialog({ "Strings", "Brass" });
        bool bStayedOpen = false;
        test::ModalCloser closer([&](QWidget* modal) {
            auto* combo = modal->findChild<QComboBox*>("newTemplateName");
            EXPECT_TRUE(combo->isEditable());
            EXPECT_TRUE(modal->findChild<QLabel*>("static1")->text().startsWith("NOTE: Saving a template"));
            if (c.typed)
                combo->setEditText(c.typed);
            else
                combo->setCurrentIndex(c.picked);
            PressTemplateButton(modal, QDialogButtonBox::Ok);
            bStayedOpen = modal->isVisible();
            // A refused OK leaves the modal loop running; Cancel ends it, and DoModal then returns
            // the IDCANCEL that the blank rows expect.
            if (bStayedOpen)
                PressTemplateButton(modal, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(closer.seenTitle(), QString("Save as template"));
        // Ties the two observations together: the dialog stayed open after OK exactly in the cases
        // listed with IDCANCEL.
        EXPECT_EQ(bStayedOpen, c.result == IDCANCEL);
        if (c.result == IDOK) {
            EXPECT_STREQ(dialog.m_strTemplateName.GetString(), c.name);
        }
    }
}

// Both dialogs get a real choice before Cancel, "Bass" by index and "Winds" by typing, so an empty
// member shows that Cancel skips the copy and not merely that nothing was entered.
TEST(TemplateNameDlgTest, CancelReadsNoName)
{
    NamedTemplatesDlg<CLoadTemplateDlg> load({ "Guitar", "Bass" });
    test::ModalCloser loadCloser([](QWidget* modal) {
        modal->findChild<QComboBox*>("templateCombo")->setCurrentIndex(1);
        PressTemplateButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(load.DoModal(), IDCANCEL);
    EXPECT_TRUE(load.m_strTemplate.IsEmpty());

    NamedTemplatesDlg<CSaveTemplateDlg> save({ "Strings" });
    test::ModalCloser saveCloser([](QWidget* modal) {
        modal->findChild<QComboBox*>("newTemplateName")->setEditText("Winds");
        PressTemplateButton(modal, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_TRUE(save.m_strTemplateName.IsEmpty());
}

} // namespace qm
