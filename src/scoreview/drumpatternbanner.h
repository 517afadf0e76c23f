// CDrumPatternBanner: the bar laid over the page area of a score that is a single percussion staff
// (a drum pattern being edited), with Open Map, Save Pattern and Cancel. Its command buttons trigger
// the menu commands and follow their enabled state.
#pragma once

#include "framework/windows/dialog.h"
#include "scoreview/scoreviewcommandids.h"

#include <QWidget>

class QAbstractButton;

namespace qm {

class CDrumPatternBanner : public QWidget, public QMQtFormWidgetBase
{
    Q_OBJECT
public:
    // Command ids of the buttons.
    enum : int {
        kSavePatternCommand = kCmdCreateAutomaticDrumTrackPattern,
        kOpenMapCommand = kCmdPlaybackPercussionMap
    };

    explicit CDrumPatternBanner(QWidget* pParent = nullptr);
    ~CDrumPatternBanner() override;

    QAbstractButton* GetButton(const char* pszName) const;
};

// The button triggers the command's action and is enabled while the action is; without such an
// action it stays disabled.
void BindButtonToCommand(QAbstractButton* pButton, int nCommandId);

} // namespace qm
