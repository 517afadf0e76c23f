/*
 * Builds Qt style sheet text from image ids. Each public builder fills a rule template with a
 * state or subcontrol and the image's resource path; StateRules repeats a template for the states
 * that have an image. The order of the rules matters: where two rules of equal weight match, Qt
 * takes the later one, so the states are listed from weakest to strongest.
 */
#include "framework/controls/imagestylesheets.h"

#include "framework/gdi/bitmap.h"
#include "resources/resourcepathtables.h"

namespace qm {

namespace {

QString OrientationWord(bool bHorizontal)
{
    return bHorizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

using StateImages = std::initializer_list<std::pair<const char*, int>>;

// The rule of each state whose image id is not 0, in order.
QString StateRules(const QString& rule, StateImages states)
{
    QString sheet;
    for (const auto& [pszState, nId] : states) {
        // The two-argument arg fills both places in one pass, so a percent sign in the path is not
        // taken for another placeholder.
        if (nId != 0)
            sheet += rule.arg(QLatin1String(pszState), ImageResourcePath(nId));
    }
    return sheet;
}

} // namespace

QString ImageResourcePath(int nImageId)
{
    const char* lpszPath = GetImagePath(nImageId);
    return QString::fromUtf8(lpszPath ? lpszPath : "");
}

QString CheckBoxStyleSheet(int nUnchecked, int nChecked, int nHover, int nDisabled)
{
    const QString rule
        = QStringLiteral("QCheckBox::indicator%1 { image: url(%2); subcontrol-position: center; }");
    // The unchecked rule is written even for id 0, unlike the state rules. A checked box under the
    // pointer matches both hover and checked and shows the checked image, whose rule comes later.
    QString sheet = rule.arg(QStringLiteral(":unchecked"), ImageResourcePath(nUnchecked));
    sheet += StateRules(rule, { { ":hover", nHover }, { ":checked", nChecked }, { ":disabled", nDisabled } });
    return sheet;
}

QString SliderHandleStyleSheet(int nPressed, int nHover, int nDisabled, bool bHorizontal)
{
    // The state follows the orientation with one colon: a second would make it a subcontrol that
    // never matches.
    const QString rule = QStringLiteral("QSlider::handle:") + OrientationWord(bHorizontal)
        + QStringLiteral("%1 { border: none; image: url(%2)}\n");
    return StateRules(rule,
        { { ":hover", nHover }, { ":checked", nPressed }, { ":pressed", nPressed },
            { ":disabled", nDisabled } });
}

QString SliderStyleSheet(int nGroove, int nHandle, int nAddPage, int nSubPage, bool bHorizontal)
{
    const QString orientation = OrientationWord(bHorizontal);
    const QString sizeWord = bHorizontal ? QStringLiteral("width") : QStringLiteral("height");
    const QString imageRule = QStringLiteral("QSlider%1:") + orientation
        + QStringLiteral(" { image: url(%2) top center no-repeat; %3 }\n");
    // An absent page collapses along the slider's direction: width 0px when horizontal, height 0px
    // when vertical.
    const QString emptyRule = QStringLiteral("QSlider%1:") + orientation + QStringLiteral(" { ") + sizeWord
        + QStringLiteral(": 0px; }\n");

    QString sheet = imageRule.arg(QStringLiteral("::groove"), ImageResourcePath(nGroove), QString());
    // The handle's size is read from its bitmap, so a 12 by 20 image gives "width: 12; height:
    // 20;". With id 0 there is no handle rule at all.
    if (nHandle != 0) {
        CBitmap handle;
        handle.LoadBitmap(UINT(nHandle));
        const CSize size = handle.GetBitmapDimension();
        sheet += imageRule.arg(QStringLiteral("::handle"), ImageResourcePath(nHandle),
            QStringLiteral("width: %1; height: %2;").arg(size.cx).arg(size.cy));
    }
    const std::pair<const char*, int> pages[] = { { "::add-page", nAddPage }, { "::sub-page", nSubPage } };
    for (const auto& [pszPage, nId] : pages) {
        sheet += nId != 0 ? imageRule.arg(QLatin1String(pszPage), ImageResourcePath(nId), QString())
                          : emptyRule.arg(QLatin1String(pszPage));
    }
    return sheet;
}

QString HorizontalSliderStyleSheet(int nGroove, int nHandle, int nPressed, int nHover, int nDisabled)
{
    // The state rules follow the plain handle rule. Both page ids are 0, so the pages get zero
    // width.
    return SliderStyleSheet(nGroove, nHandle, 0, 0, true)
        + SliderHandleStyleSheet(nPressed, nHover, nDisabled, true);
}

QString ToolButtonStyleSheet(int nNormal, int nPressed, int nHover, int nDisabled)
{
    const QString rule
        = QStringLiteral("QToolButton%1 { border: none; image: url(%2) top center no-repeat;}\n");
    // The empty state gives a plain QToolButton rule that holds whenever no state rule below
    // replaces it.
    QString sheet = rule.arg(QString(), ImageResourcePath(nNormal));
    sheet += StateRules(rule,
        { { ":hover", nHover }, { ":checked", nPressed }, { ":pressed", nPressed },
            { ":disabled", nDisabled } });
    return sheet;
}

} // namespace qm
