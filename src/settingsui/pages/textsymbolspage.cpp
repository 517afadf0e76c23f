/*
 * Builds the page that sets font, style and size for seven kinds of text. A table holds one row of
 * controls per kind with the id of its font property, and one loop stamps the six controls of a
 * row, prepares the font box and links the size box to its edit. A further row would need six free
 * ids in succession.
 */
#include "settingsui/pages/textsymbolspage.h"

#include "settingsui/dialogpropertiesmanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_textsymbolspage.h"

namespace qm {

namespace {

// One text kind: font, bold, italic, underline and size properties at consecutive ids from the
// font's; the size is exchanged through an invisible edit whose spin control is the visible box.
struct TextSymbolsPageRow
{
    QComboBox* pFont;
    QCheckBox* pBold;
    QCheckBox* pItalic;
    QCheckBox* pUnderline;
    QLineEdit* pSizeEdit;
    QSpinBox* pSizeSpin;
    // The other five ids are counted up from this one, in the order of the fields above.
    UINT nFontId;
};

} // namespace

QMQtPropertiesTextSymbolsPage::QMQtPropertiesTextSymbolsPage(CDialogPropertiesManager*, QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesTextSymbolsPage)
{
    m_pUi->setupUi(this);
    // The font ids rise by six from 8256 to 8286, but the last step is seven, to 8293, so the id
    // cannot be computed from the row's position.
    const TextSymbolsPageRow rows[] = {
        { m_pUi->comboBoxMultimeasureRests, m_pUi->checkBoxMultimeasureRestsBold,
            m_pUi->checkBoxMultimeasureRestsItalic, m_pUi->checkBoxMultimeasureRestsUnderline,
            m_pUi->lineEditMultimeasureRests, m_pUi->spinBoxMultimeasureRests, 8256 },
        { m_pUi->comboBoxTuplets, m_pUi->checkBoxTupletsBold, m_pUi->checkBoxTupletsItalic,
            m_pUi->checkBoxTupletsUnderline, m_pUi->lineEditTuplets, m_pUi->spinBoxTuplets, 8262 },
        { m_pUi->comboBoxDynamics, m_pUi->checkBoxDynamicsBold, m_pUi->checkBoxDynamicsItalic,
            m_pUi->checkBoxDynamicsUnderline, m_pUi->lineEditDynamics, m_pUi->spinBoxDynamics, 8268 },
        { m_pUi->comboBoxCodeMarkings, m_pUi->checkBoxCodaMarkingsBold, m_pUi->checkBoxCodaMarkingsItalic,
            m_pUi->checkBoxCodaMarkingsUnderline, m_pUi->lineEditCodaMarkings, m_pUi->spinBoxCodaMarkings,
            8274 },
        { m_pUi->comboBoxTempo, m_pUi->checkBoxTempoBold, m_pUi->checkBoxTempoItalic,
            m_pUi->checkBoxTempoUnderline, m_pUi->lineEditTempo, m_pUi->spinBoxTempo, 8280 },
        { m_pUi->comboBoxExpression, m_pUi->checkBoxExpressionBold, m_pUi->checkBoxExpressionItalic,
            m_pUi->checkBoxExpressionUnderline, m_pUi->lineEditExpression, m_pUi->spinBoxExpression, 8286 },
        { m_pUi->comboBoxMeasureNumbers, m_pUi->checkBoxMeasureNumbersBold,
            m_pUi->checkBoxMeasureNumbersItalic, m_pUi->checkBoxMeasureNumbersUnderline,
            m_pUi->lineEditMeasureNumbers, m_pUi->spinBoxMeasureNumbers, 8293 },
    };
    for (const TextSymbolsPageRow& row : rows) {
        // For the tuplets row, 8262 is the font, 8263 to 8265 are bold, italic and underline, 8266
        // is the size edit and 8267 its spin box.
        StampPageControlIds({
            { row.pFont, row.nFontId },
            { row.pBold, row.nFontId + 1 },
            { row.pItalic, row.nFontId + 2 },
            { row.pUnderline, row.nFontId + 3 },
            { row.pSizeEdit, row.nFontId + 4 },
            { row.pSizeSpin, row.nFontId + 5 },
        });
        KeepFontComboUnselectedOnFill(row.pFont);
        // Text goes one way, from the spin box to the edit; a text set in the edit does not reach
        // the spin box through this link.
        MirrorSpinTextToEdit(row.pSizeSpin, row.pSizeEdit);
    }
    // Its command is registered but not offered on this page.
    m_pUi->btnTextStyles->hide();
}

QMQtPropertiesTextSymbolsPage::~QMQtPropertiesTextSymbolsPage()
{
    delete m_pUi;
}

} // namespace qm
