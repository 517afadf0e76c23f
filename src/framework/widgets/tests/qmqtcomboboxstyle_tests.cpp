/*
 * Paints combo boxes into images in memory and compares pixels, sub-control rectangles and image
 * ids with fixed values, which pins down how QMQtComboBoxStyle handles the arrow, the label and
 * missing arguments. Each test runs in a fixture that makes a light theme current first and puts
 * the former theme back afterwards. That order matters, because a style takes its arrow images
 * from whatever theme is current when it is constructed. The style tests mostly build an option by
 * hand, hand it to the style and inspect the rectangle or the marks left on a white image. The
 * last two tests use real combo box widgets instead.
 */
#include "framework/widgets/qmqtcomboboxstyle.h"

#include "framework/gdi/bitmap.h"
#include "framework/widgets/qmqtstyledcombobox.h"
#include "resources/iconresources.h"
#include "resources/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace qm {

namespace {

// Expected colours of one sampled pixel in the light theme's arrow images. The four values differ,
// so reading that single pixel is enough to tell which image was drawn.
const QRgb kComboTestNormal = qRgb(0x3a, 0x39, 0x3a);
const QRgb kComboTestOver = qRgb(0x0b, 0x74, 0xc3);
const QRgb kComboTestPressed = qRgb(0x1f, 0x50, 0x74);
const QRgb kComboTestDisabled = qRgb(0xb3, 0xb3, 0xb3);

class ComboBoxStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The former theme is remembered before the fixture's own takes over. TearDown runs before
        // the fixture's members are destroyed, so the current theme does not go on pointing at a
        // dead object.
        pPreviousTheme = GetCurrentTheme();
        SetCurrentTheme(&theme);
    }
    void TearDown() override { SetCurrentTheme(pPreviousTheme); }

    static QStyleOptionComboBox MakeOption(const QRect& rect, QStyle::State state)
    {
        // No widget stands behind this option, so palette and font metrics come from the
        // application, which must exist by then. SC_All requests all the parts; tests that want a
        // single part overwrite subControls afterwards.
        QStyleOptionComboBox option;
        option.rect = rect;
        option.state = state;
        option.subControls = QStyle::SC_All;
        option.palette = QApplication::palette();
        option.fontMetrics = QApplication::fontMetrics();
        return option;
    }

    // The bounding box of the pixels that differ from the fill.
    static QRect Painted(const QImage& image, QRgb fill)
    {
        // Starts out null, and uniting a null rectangle with a pixel gives just that pixel. An
        // image that holds nothing but the fill therefore returns an invalid rectangle, which the
        // label test uses as its sign that no text was drawn.
        QRect box;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) | 0xff000000) != (fill | 0xff000000))
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    CLightTheme theme;
    CTheme* pPreviousTheme = nullptr;
};

} // namespace

TEST_F(ComboBoxStyleTest, ArrowImagesComeFromTheThemeAtConstruction)
{
    QMQtComboBoxStyle light;
    // Indexed by state, and not in numeric order: state 1 must give 64264 and state 2 must give
    // 64263. Sorting this list would break the check.
    const UINT lightIds[] = { 64262, 64264, 64263, 64265 };
    for (int state = 0; state < 4; ++state)
        EXPECT_EQ(light.GetArrowImage(state), lightIds[state]) << state;
    // The valid states are 0 to 3. One step beyond either end must yield 0, not the id of another
    // image.
    EXPECT_EQ(light.GetArrowImage(4), 0u);
    EXPECT_EQ(light.GetArrowImage(-1), 0u);

    // A later theme change reaches new styles only.
    CDarkTheme dark;
    SetCurrentTheme(&dark);
    QMQtComboBoxStyle darkStyle;
    EXPECT_EQ(light.GetArrowImage(0), 64262u);
    EXPECT_EQ(darkStyle.GetArrowImage(0), 647937u);
    // The dark ids do not follow the light pattern: state 3 maps to the third id of the run 647937
    // to 647940, while light state 3 maps to the fourth of its run.
    EXPECT_EQ(darkStyle.GetArrowImage(3), 647939u);

    // Without a theme a style can still be constructed and reports 0 as its image. Clearing the
    // pointer here also matters because dark is a local that dies before TearDown restores the
    // former theme.
    SetCurrentTheme(nullptr);
    QMQtComboBoxStyle noTheme;
    EXPECT_EQ(noTheme.GetArrowImage(0), 0u);

    // Every arrow image of both themes loads.
    EnsureIconResources();
    for (UINT nId : { 64262u, 64263u, 64264u, 64265u, 647937u, 647938u, 647939u, 647940u }) {
        CBitmap bitmap;
        EXPECT_TRUE(bitmap.LoadBitmap(nId)) << nId;
    }
}

TEST_F(ComboBoxStyleTest, WithoutArrowEditFieldAndPopupTakeTheWholeBox)
{
    QMQtComboBoxStyle style;
    // The offset from the origin is deliberate: a result built from width and height alone would
    // start at (0, 0) and fail the comparison.
    const QRect rect(5, 3, 120, 24);
    QMQtStyledComboBox noArrowBox;
    noArrowBox.SetFrame(false);
    QMQtStyledComboBox arrowBox;

    QStyleOptionComboBox withArrow = MakeOption(rect, QStyle::State_Enabled);
    QStyleOptionComboBox withoutArrow = withArrow;
    withoutArrow.subControls &= ~QStyle::SC_ComboBoxArrow;

    // There are two independent ways to lose the arrow: the option does not request it, or the
    // widget has it switched off although the option still requests it. Both must lead to the same
    // layout.
    const struct
    {
        const char* pszCase;
        const QStyleOptionComboBox* option;
        const QWidget* widget;
    } noArrowCases[] = {
        { "option without the arrow", &withoutArrow, nullptr },
        { "box with its arrow off", &withArrow, &noArrowBox },
    };
    for (const auto& c : noArrowCases) {
        SCOPED_TRACE(c.pszCase);
        EXPECT_EQ(style.subControlRect(QStyle::CC_ComboBox, c.option, QStyle::SC_ComboBoxEditField, c.widget),
            rect);
        EXPECT_EQ(
            style.subControlRect(QStyle::CC_ComboBox, c.option, QStyle::SC_ComboBoxListBoxPopup, c.widget),
            rect);
        EXPECT_EQ(
            style.subControlRect(QStyle::CC_ComboBox, c.option, QStyle::SC_ComboBoxArrow, c.widget), QRect());
    }

    // With the arrow the application's style answers: the arrow has room, the edit field is narrower.
    const QRect arrow
        = style.subControlRect(QStyle::CC_ComboBox, &withArrow, QStyle::SC_ComboBoxArrow, &arrowBox);
    const QRect edit
        = style.subControlRect(QStyle::CC_ComboBox, &withArrow, QStyle::SC_ComboBoxEditField, &arrowBox);
    EXPECT_TRUE(arrow.isValid());
    EXPECT_LT(edit.width(), rect.width());
    // The reference call passes no widget while the style under test was given arrowBox, so the
    // box must not influence the arrow's place as long as its arrow is on.
    EXPECT_EQ(arrow,
        QApplication::style()->subControlRect(QStyle::CC_ComboBox, &withArrow, QStyle::SC_ComboBoxArrow));
}

TEST_F(ComboBoxStyleTest, ArrowImageFollowsTheMouseAndDisabledWins)
{
    QMQtComboBoxStyle style;
    const QRect rect(0, 0, 120, 24);
    // The rows fix an order of precedence. A missing State_Enabled beats everything, then
    // State_Sunken beats State_MouseOver, and the mouse counts only when neither applies.
    const struct
    {
        const char* pszCase;
        QStyle::State state;
        QRgb colour;
    } cases[] = {
        { "normal", QStyle::State_Enabled, kComboTestNormal },
        { "mouse over", QStyle::State_Enabled | QStyle::State_MouseOver, kComboTestOver },
        { "pressed", QStyle::State_Enabled | QStyle::State_Sunken, kComboTestPressed },
        { "pressed under the mouse", QStyle::State_Enabled | QStyle::State_Sunken | QStyle::State_MouseOver,
            kComboTestPressed },
        { "disabled", QStyle::State_None, kComboTestDisabled },
        { "disabled under the mouse", QStyle::State_MouseOver, kComboTestDisabled },
        { "disabled pressed", QStyle::State_Sunken, kComboTestDisabled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        QStyleOptionComboBox option = MakeOption(rect, c.state);
        // Requesting the arrow alone keeps other parts out of the picture, so the bounding box
        // measured below belongs to the arrow image.
        option.subControls = QStyle::SC_ComboBoxArrow;
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            style.drawComplexControl(QStyle::CC_ComboBox, &option, &painter);
        }
        // Only the 8 x 6 image, centred in the arrow sub-control; no frame or background.
        QRect image8x6(0, 0, 8, 6);
        // The integer centre of an 8 x 6 rectangle at the origin is (3, 2), so moving it to (cx,
        // cy) puts its corner at (cx - 3, cy - 2). The pixel sampled below at left + 3, top + 1 is
        // then (cx, cy - 1), one row above the centre.
        image8x6.moveCenter(
            style.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow).center());
        EXPECT_EQ(Painted(image, qRgb(255, 255, 255)), image8x6);
        EXPECT_EQ(image.pixel(image8x6.left() + 3, image8x6.top() + 1) | 0xff000000, c.colour | 0xff000000);
    }
}

TEST_F(ComboBoxStyleTest, LabelIsCentredAndEditableBoxesLeaveItToTheBase)
{
    QMQtComboBoxStyle style;
    const QRect rect(0, 0, 200, 30);
    const struct
    {
        const char* pszCase;
        bool bEditable;
        bool bTextDrawn;
    } cases[] = {
        { "list box", false, true },
        { "editable", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        QStyleOptionComboBox option = MakeOption(rect, QStyle::State_Enabled);
        option.subControls = QStyle::SC_ComboBoxEditField;
        option.editable = c.bEditable;
        option.currentText = QStringLiteral("HHHH");
        // Fixed to black so that the result does not depend on the application's palette, where a
        // light text colour could vanish against the white fill.
        option.palette.setColor(QPalette::ButtonText, Qt::black);
        QImage image(rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            style.drawComplexControl(QStyle::CC_ComboBox, &option, &painter);
        }
        const QRect painted = Painted(image, qRgb(255, 255, 255));
        EXPECT_EQ(painted.isValid(), c.bTextDrawn);
        // The centre of the 200 x 30 box is (99, 14), so the ink may be centred at 97 to 101
        // across and 11 to 17 down. The slack is needed because glyph ink rarely fills its line
        // evenly.
        if (c.bTextDrawn) {
            // Without the arrow the edit field is the whole box, so the text sits in its middle.
            EXPECT_NEAR(painted.center().x(), rect.center().x(), 2);
            EXPECT_NEAR(painted.center().y(), rect.center().y(), 3);
        }
    }
}

TEST_F(ComboBoxStyleTest, RequestsWithoutOptionOrPainterDoNothing)
{
    QMQtComboBoxStyle style;
    // Left unfilled because no pixel of it is read: the painter only has to be valid, and the
    // drawing calls pass by returning normally.
    QImage image(40, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    // One control the style handles itself and one it does not, so the null option is tried on
    // both paths.
    for (QStyle::ComplexControl control : { QStyle::CC_ComboBox, QStyle::CC_Slider })
        style.drawComplexControl(control, nullptr, &painter);
    for (QStyle::ControlElement element : { QStyle::CE_ComboBoxLabel, QStyle::CE_PushButton })
        style.drawControl(element, nullptr, &painter);
    EXPECT_EQ(style.subControlRect(QStyle::CC_ComboBox, nullptr, QStyle::SC_ComboBoxEditField), QRect());
    QStyleOptionComboBox option = MakeOption(QRect(0, 0, 40, 20), QStyle::State_Enabled);
    style.drawComplexControl(QStyle::CC_ComboBox, &option, nullptr);
    style.drawControl(QStyle::CE_ComboBoxLabel, &option, nullptr);
}

TEST_F(ComboBoxStyleTest, StyledBoxPaintsWithOrWithoutArrow)
{
    for (bool bArrow : { true, false }) {
        SCOPED_TRACE(bArrow);
        QMQtStyledComboBox box;
        EXPECT_TRUE(box.IsArrowShown());
        EXPECT_EQ(box.style(), box.GetComboBoxStyle());
        box.SetFrame(bArrow);
        box.addItem(QStringLiteral("HHHH"));
        box.resize(160, 26);
        QImage image(box.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        // DrawChildren alone leaves out DrawWindowBackground, so the white fill survives wherever
        // the box itself paints nothing. The corner checks below depend on that.
        box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

        QStyleOptionComboBox option = MakeOption(box.rect(), QStyle::State_Enabled);
        const QRect arrow
            = QApplication::style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow);
        QRect image8x6(0, 0, 8, 6);
        image8x6.moveCenter(arrow.center());
        // Same sampling point as in the arrow test. With the arrow switched off the fill must
        // still be there, so the one pixel serves both passes of the loop.
        EXPECT_EQ(image.pixel(image8x6.left() + 3, image8x6.top() + 1) | 0xff000000,
            bArrow ? (kComboTestNormal | 0xff000000) : qRgb(255, 255, 255));
        // No frame: the corners stay as they were.
        EXPECT_EQ(image.pixel(0, 0) | 0xff000000, qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(159, 25) | 0xff000000, qRgb(255, 255, 255));
    }
}

TEST_F(ComboBoxStyleTest, LineEditOfEditableBoxBecomesTransparent)
{
    QComboBox editable;
    editable.setEditable(true);
    MakeLineEditTransparent(&editable);
    EXPECT_EQ(editable.lineEdit()->styleSheet(), QStringLiteral("QLineEdit { background: transparent; }"));

    // A box that is not editable has no line edit. The call must neither create one nor put the
    // style sheet on the box itself, and a null box is accepted too.
    QComboBox plain;
    MakeLineEditTransparent(&plain);
    EXPECT_EQ(plain.lineEdit(), nullptr);
    EXPECT_TRUE(plain.styleSheet().isEmpty());
    MakeLineEditTransparent(nullptr);
}

} // namespace qm
