// A fixture for the settings dialog tests: an application of the test's own name (so every test
// has a profile of its own), and a way to run the dialog with an action inside its modal loop.
#pragma once

#include "framework/io/macpreferences.h"
#include "framework/windows/winapp.h"
#include "framework/windows/windowfunctions.h"
#include "settings/propertiesowner.h"
#include "settingsui/dialogpropertiesmanager.h"

#include "modalcloser.h"

#include "ownprofiletest.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

namespace qm::test {

// What a dialog that the test did not end gives.
constexpr int kSettingsDialogStuck = 99;

class SettingsDialogFixture : public OwnProfileTest
{
protected:
    using Action = std::function<void(CDialogPropertiesManager& dialog)>;

    // Runs the dialog over the owner's dialog map. prepare sees the dialog before it opens (to put
    // controls on pages); action runs inside the modal loop. A dialog the action leaves open is
    // cancelled. Answers the modal result.
    int Run(IPropertiesOwner& owner, BOOL bDocument, int nStartPage, const Action& action,
        const Action& prepare = {})
    {
        CDialogPropertiesManager dialog(bDocument, nStartPage);
        if (prepare)
            prepare(dialog);
        dialog.SetPropertyMap(owner.GetDialogMap(), nullptr);
        ModalCloser closer([&](QWidget* pModal) {
            QPointer<QWidget> guard(pModal);
            QTimer::singleShot(5000, pModal, [guard] {
                if (auto* pStuck = qobject_cast<QDialog*>(guard.data()); pStuck && pStuck->isVisible())
                    pStuck->done(kSettingsDialogStuck);
            });
            action(dialog);
            if (guard && guard->isVisible())
                dialog.OnCancel();
        });
        const int nResult = int(dialog.DoModal());
        EXPECT_TRUE(closer.acted());
        return nResult;
    }

    // The control with the id inside the widget, null when none.
    template <class T = QWidget> static T* Control(QWidget* pRoot, UINT nId)
    {
        if (!pRoot)
            return nullptr;
        for (QWidget* pWidget : pRoot->findChildren<QWidget*>()) {
            if (GetDlgCtrlID(pWidget) == int(nId))
                return qobject_cast<T*>(pWidget);
        }
        return nullptr;
    }

    // The page's control with the id; one of class T is added when the page has none yet.
    template <class T> static T* EnsureControl(CDialogPropertiesManager& dialog, UINT nPageId, UINT nId)
    {
        QWidget* pPage = dialog.GetPageWidget(nPageId);
        if (!pPage)
            return nullptr;
        if (T* pFound = Control<T>(pPage, nId))
            return pFound;
        auto* pControl = new T(pPage);
        if (!pPage->layout())
            new QVBoxLayout(pPage);
        pPage->layout()->addWidget(pControl);
        CWnd::SetControlId(pControl, nId);
        return pControl;
    }
};

} // namespace qm::test
