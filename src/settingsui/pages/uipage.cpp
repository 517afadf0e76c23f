/*
 * Builds the user interface page, whose options fall into two kinds. The check boxes and view
 * boxes on offer carry property ids and take part in the dialog's exchange, while the language box
 * has no id and is filled here from the language manager. The dialog gets at the language through
 * GetLanguageText and SetLanguageText, which work with the displayed name rather than an id.
 */
#include "settingsui/pages/uipage.h"

#include "settingsui/languagemanager.h"
#include "settingsui/pages/pagesupport.h"
#include "ui_uipage.h"

#include <QIcon>
#include <QVariant>

namespace qm {

namespace {

// Both the items and the searched text are converted here, so names with non-ASCII letters compare
// equal.
QString UiPageLanguageText(const CString& name)
{
    return QString::fromUtf8(name.GetString());
}

} // namespace

QMQtPropertiesUIPage::QMQtPropertiesUIPage(QWidget* pParent)
    : QWidget(pParent)
    , m_pUi(new Ui::PropertiesUIPage)
{
    m_pUi->setupUi(this);
    StampPageControlIds({
        { m_pUi->chBoxKeepPlaybackOpen, 83 },
        { m_pUi->chBoxFloatingMiniConsole, 8366 },
        { m_pUi->chBoxShowActiveStaff, 65 },
        { m_pUi->chBoxShowMargins, 66 },
        { m_pUi->chBoxOverlay, 73 },
        { m_pUi->chBoxSuppressAutoOpen, 8377 },
        { m_pUi->chBoxShowTaskWindow, 67 },
    });

    // The language is no property: the dialog reads and writes it through the page.
    for (const int nLanguageId : CLanguageManager::GetLanguageIds())
        m_pUi->comboBoxLanguage->addItem(
            QIcon(), UiPageLanguageText(CLanguageManager::GetLanguageName(nLanguageId)), QVariant());

    StampPageControlIds({
        { m_pUi->comboViewMode, 8372 },
        { m_pUi->comboViewPane, 8373 },
        { m_pUi->chBoxShowSummary, 8249 },
        { m_pUi->chBoxShowSaveAsDialog, 8250 },
        { m_pUi->chBoxLaunchUnifyScore, 530 },
    });

    // Not offered: no id, never shown, never reached with the keyboard.
    m_pUi->chBoxShowChordNames->setEnabled(false);
    m_pUi->chBoxShowChordNames->hide();
}

QMQtPropertiesUIPage::~QMQtPropertiesUIPage()
{
    delete m_pUi;
}

CString QMQtPropertiesUIPage::GetLanguageText() const
{
    return CString(m_pUi->comboBoxLanguage->currentText());
}

void QMQtPropertiesUIPage::SetLanguageText(const CString& text)
{
    const int nIndex = m_pUi->comboBoxLanguage->findText(
        UiPageLanguageText(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText returns -1 when no item matches in full and in case, and the current language then
    // stays selected.
    if (nIndex >= 0)
        m_pUi->comboBoxLanguage->setCurrentIndex(nIndex);
}

} // namespace qm
