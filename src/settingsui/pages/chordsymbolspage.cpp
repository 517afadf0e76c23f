/*
 * Builds the chord symbols page, stamps the control ids the dialog uses to exchange values, and
 * forwards clicks on the colour button to it.
 */
#include "settingsui/pages/chordsymbolspage.h"

#include "framework/windows/eventguard.h"
#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_chordsymbolspage.h"

namespace qm {

QMQtPropertiesChordSymbolsPage::QMQtPropertiesChordSymbolsPage(
    CDialogPropertiesManager* pManager, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesChordSymbolsPage)
{
    // Has to run first, since it creates the widgets that the id table and the calls below refer
    // to.
    m_pUi->setupUi(this);
    // The two sizes are exchanged through invisible edits; the spin boxes are their spin controls.
    StampPageControlIds({
        { m_pUi->comboBoxAppearance, 8194 },
        { m_pUi->checkBoxLongTonalityNames, 8196 },
        { m_pUi->lineEditGuitarScale, 8203 },
        { m_pUi->spinBoxGuitarScale, 8204 },
        { m_pUi->comboBoxFontName, 8197 },
        { m_pUi->btnColor, 8193 },
        { m_pUi->colorFrame, 8193 + kPageCompanionIdBit },
        { m_pUi->checkBoxBold, 8200 },
        { m_pUi->checkBoxItalic, 8198 },
        { m_pUi->lineEditSize, 8201 },
        { m_pUi->spinBoxSize, 8202 },
    });
    KeepFontComboUnselectedOnFill(m_pUi->comboBoxFontName);
    MirrorSpinTextToEdit(m_pUi->spinBoxGuitarScale, m_pUi->lineEditGuitarScale);
    MirrorSpinTextToEdit(m_pUi->spinBoxSize, m_pUi->lineEditSize);
    // Only the colour button needs a command. Its swatch carries the same id plus the companion
    // bit, which ties the two together. The direct connection runs the command before the click
    // signal returns.
    if (pManager) {
        connect(m_pUi->btnColor, &QPushButton::clicked, pManager,
            GuardedSlot("settings command", [pManager] { pManager->OnControlCommand(8193); }),
            Qt::DirectConnection);
    }
}

QMQtPropertiesChordSymbolsPage::~QMQtPropertiesChordSymbolsPage()
{
    // Frees only the struct of pointers; the widgets are children of the page and are deleted with
    // it.
    delete m_pUi;
}

} // namespace qm
