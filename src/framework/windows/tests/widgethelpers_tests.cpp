/*
 * Exercises the Qt helper widgets and functions behind the framework's windows: spin boxes, event
 * filters, file dialogs, list and scroll widgets, painters over raw buffers, shortcuts and colour
 * conversion. Each test builds its own widgets and checks their state after direct calls or
 * synthetic events. The file dialog calls block in an event loop of their own, so those tests set
 * up a ModalCloser first, which acts on the dialog from inside that loop. The paint tests share a
 * small probe that counts its calls and remembers the surface it was given.
 */
#include "framework/windows/widgethelpers.h"

#include "framework/gdi/colorref.h"
#include "framework/windows/lambdaeventfilter.h"
#include "framework/windows/qmqtspinbox.h"
#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <vector>

namespace qm {
namespace {

// Inversion swaps the effect of a step and also the meaning of the enabled flags, so both the
// value and the flags are checked at the ends of the range.
TEST(QMQtSpinBoxTest, InvertedBoxStepsBackwards)
{
    QMQtSpinBox spin;
    spin.setRange(0, 10);
    spin.setValue(3);
    spin.SetInverted(true);
    // The sign is turned round: 3 with a step of +1 gives 2, and then a step of -3 gives 5.
    spin.stepBy(1);
    EXPECT_EQ(spin.value(), 2);
    spin.stepBy(-3);
    EXPECT_EQ(spin.value(), 5);

    // stepEnabled is protected in the Qt base class; the using-declaration makes it callable from
    // the test.
    struct Probe : QMQtSpinBox
    {
        using QMQtSpinBox::stepEnabled;
    };
    Probe probe;
    probe.setRange(0, 10);
    probe.SetInverted(true);
    probe.setValue(0);
    // At the minimum an inverted box can only be raised, and raising is what its down step does.
    EXPECT_EQ(probe.stepEnabled(), QAbstractSpinBox::StepDownEnabled);
    probe.setValue(10);
    EXPECT_EQ(probe.stepEnabled(), QAbstractSpinBox::StepUpEnabled);
    probe.setValue(5);
    EXPECT_EQ(probe.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    // With wrapping, a step past an end comes round to the other one, so both directions stay
    // enabled at 0.
    probe.setWrapping(true);
    probe.setValue(0);
    EXPECT_EQ(probe.stepEnabled(), QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    // Read-only outranks wrapping, which is still on here.
    probe.setReadOnly(true);
    EXPECT_EQ(probe.stepEnabled(), QAbstractSpinBox::StepNone);
    probe.SetInverted(false);
    probe.setReadOnly(false);
    probe.setWrapping(false);
    // The value is still 0, so the plain box offers just the up step, the mirror image of the
    // inverted case above.
    EXPECT_EQ(probe.stepEnabled(), QAbstractSpinBox::StepUpEnabled);
}

// Text and value are coupled in both directions, which could loop: the counters prove that a
// change from one side is not sent back by the other.
TEST(QMQtSpinBoxTest, LineEditAndValueFollowEachOther)
{
    QMQtSpinBox spin;
    spin.setRange(0, 100);
    spin.setSuffix(QStringLiteral(" %"));
    QLineEdit* edit = spin.GetLineEdit();
    ASSERT_NE(edit, nullptr);
    // A maximum of 0 by 0 keeps the edit from taking up any room in a layout while it still
    // carries the text.
    EXPECT_EQ(edit->maximumSize(), QSize(0, 0));

    int editChanges = 0;
    int valueChanges = 0;
    // Connected after the range and suffix are set, so that set-up adds nothing to the counts.
    QObject::connect(edit, &QLineEdit::textChanged, [&editChanges] { ++editChanges; });
    QObject::connect(&spin, QOverload<int>::of(&QSpinBox::valueChanged), [&valueChanges] { ++valueChanges; });
    // Typing 12 makes one text change and one value change. Setting 7 below adds one of each,
    // which gives the two and two expected.
    edit->setText(QStringLiteral("12"));
    EXPECT_EQ(spin.value(), 12);
    spin.setValue(7);
    // The edit holds the bare number without the " %" suffix.
    EXPECT_EQ(edit->text(), QStringLiteral("7"));
    EXPECT_EQ(editChanges, 2) << "one change each way, no echo";
    EXPECT_EQ(valueChanges, 2) << "one per new value, no echo from the edit";
    // Text that is no number sets the value to 0 instead of leaving the former 7.
    edit->setText(QStringLiteral("abc"));
    EXPECT_EQ(spin.value(), 0);
}

TEST(LambdaEventFilterTest, FirstHandlerOfATypeStays)
{
    QWidget widget;
    LambdaEventFilter filter;
    std::vector<int> calls;
    filter.AddHandler(QEvent::User, [&calls](QObject*, QEvent*) {
        calls.push_back(1);
        return true;
    });
    // A second handler for a type already taken is dropped. It neither replaces the first nor runs
    // after it, so the calls are {1} and not {2} or {1, 2}.
    filter.AddHandler(QEvent::User, [&calls](QObject*, QEvent*) {
        calls.push_back(2);
        return false;
    });
    widget.installEventFilter(&filter);
    QEvent user(QEvent::User);
    QCoreApplication::sendEvent(&widget, &user);
    EXPECT_EQ(calls, (std::vector<int> { 1 }));

    // A throwing handler lets the event pass.
    filter.AddHandler(QEvent::Type(QEvent::User + 1), [](QObject*, QEvent*) -> bool { throw 1; });
    // User + 1 is a type of its own, so the rule that the first handler stays does not keep the
    // throwing one out.
    QEvent other(QEvent::Type(QEvent::User + 1));
    // Qt does not support exceptions that travel through its event delivery, so the filter has to
    // catch them itself.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&widget, &other));
}

// The filter is called directly so that its return value can be read: true means the event is used
// up and the spin box does not see it too, which would make a second step.
TEST(WidgetHelpersTest, StepSpinFilterTakesArrowsAndWheel)
{
    QSpinBox spin;
    spin.setRange(0, 10);
    spin.setValue(5);
    auto* filter = new QMQtStepSpinFilter(&spin, &spin);
    spin.installEventFilter(filter);

    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_TRUE(filter->eventFilter(&spin, &up));
    EXPECT_EQ(spin.value(), 6);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_TRUE(filter->eventFilter(&spin, &down));
    EXPECT_EQ(spin.value(), 5);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    // Keys other than the vertical arrows tested above, here Left, are passed on and leave the
    // value alone.
    EXPECT_FALSE(filter->eventFilter(&spin, &left));
    EXPECT_EQ(spin.value(), 5);

    const QPointF pos(1, 1);
    // An angle delta of 120 is one notch of an ordinary wheel, and a positive y is a turn upwards.
    QWheelEvent wheelUp(
        pos, pos, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(filter->eventFilter(&spin, &wheelUp));
    EXPECT_EQ(spin.value(), 6);
    // The vertical part is 0 here, and the filter steps up only for a positive one, so 6 goes back
    // to 5.
    QWheelEvent wheelSide(
        pos, pos, QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(filter->eventFilter(&spin, &wheelSide));
    EXPECT_EQ(spin.value(), 5) << "anything but an upward turn steps down";
}

// The mask is a set of bits, so the order in which the caller combines them cannot show in the
// text: All is named first in the second case and still comes last.
TEST(WidgetHelpersTest, FileDialogFilterFollowsTheTableOrder)
{
    EXPECT_EQ(BuildFileDialogFilter(kFileTypeMidi | kFileTypeAll),
        QStringLiteral("MIDI Files (*.rmi *.mid);;All Files (*.*, *)"));
    EXPECT_EQ(BuildFileDialogFilter(kFileTypeAll | kFileTypeScore | kFileTypeSoundfont),
        QStringLiteral("Quavermont Files (*.zav);;Soundfont (*.sf2);;All Files (*.*, *)"));
    // A bit that stands for no file type adds nothing, and the result is an empty filter.
    EXPECT_EQ(BuildFileDialogFilter(0x20), QString());
    // The open command's mask 31 offers MusicXML beside score files, MIDI and images.
    EXPECT_EQ(BuildFileDialogFilter(31),
        QStringLiteral("Quavermont Files (*.zav);;MIDI Files (*.rmi *.mid);;Image Files (*.tif *.tiff *.pdf "
                       "*.bmp);;MusicXML Files (*.musicxml *.mxl *.xml);;All Files (*.*, *)"));
    // With all 32 bits set, the parts between the separators count the types known to the table.
    // Adding a type changes this number.
    EXPECT_EQ(BuildFileDialogFilter(0xFFFFFFFF).split(QStringLiteral(";;")).size(), 20);
}

// Covers the three results of the save dialog: the path, the bit of the filter in use, and the
// extension added to a bare name.
TEST(WidgetHelpersTest, SaveDialogReportsTheChosenFilterBit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.mid"));
    // Set up before the dialog call, because that call does not return until the dialog is closed.
    test::ModalCloser closer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectNameFilter(QStringLiteral("MIDI Format 1 (*.mid)"));
        test::ModalCloser::acceptFile(dialog, target);
    });
    unsigned bit = 0;
    // Format 0 is preselected and the action picks Format 1, so the reported bit can only come
    // from the user's choice.
    const QString path = GetSaveFileNameDlg(
        kFileTypeMidiFormat0 | kFileTypeMidiFormat1 | kFileTypeAll, kFileTypeMidiFormat0, dir.path(), &bit);
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenTitle(), QStringLiteral("Save as"));
    EXPECT_EQ(path, target);
    EXPECT_EQ(bit, unsigned(kFileTypeMidiFormat1));

    // A name typed without extension gets the chosen type's; one with an extension keeps it.
    const struct
    {
        // Traced: "Melody" as a score becomes "Melody.zav". In "Melody.v2" the part after the dot
        // already counts as an extension, so nothing is added. The All type has no extension to
        // give, and "Melody" stays as it is.
        const char* typed;
        unsigned filter;
        const char* written;
    } names[] = {
        { "Melody", kFileTypeScore, "Melody.zav" },
        { "Melody", kFileTypeMidiFormat1, "Melody.mid" },
        { "Melody.v2", kFileTypeScore, "Melody.v2" },
        { "Melody", kFileTypeAll, "Melody" },
    };
    for (const auto& name : names) {
        // Each pass opens a dialog of its own and so needs a closer of its own.
        test::ModalCloser typed([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // Built from a single bit, the filter text is exactly one entry of the dialog's list
            // and can be used to select it.
            dialog->selectNameFilter(BuildFileDialogFilter(name.filter));
            test::ModalCloser::acceptFile(dialog, dir.filePath(QString::fromUtf8(name.typed)));
        });
        EXPECT_EQ(GetSaveFileNameDlg(
                      kFileTypeScore | kFileTypeMidiFormat1 | kFileTypeAll, kFileTypeScore, dir.path()),
            dir.filePath(QString::fromUtf8(name.written)))
            << name.typed;
    }

    // Without an action the closer dismisses the dialog, which gives the cancelled case.
    test::ModalCloser cancel;
    // The bit still holds Format 1 from the first call; clearing it shows that the cancelled call
    // writes it too.
    bit = 0;
    EXPECT_TRUE(GetSaveFileNameDlg(kFileTypeScore, kFileTypeScore, dir.path(), &bit).isEmpty());
    EXPECT_TRUE(cancel.acted());
    EXPECT_EQ(bit, unsigned(kFileTypeScore)) << "the filter shown when the dialog was cancelled";
    test::ModalCloser cancelOpen;
    EXPECT_TRUE(GetOpenFileNamesDlg(kFileTypeScore, kFileTypeScore, dir.path()).isEmpty());
    EXPECT_EQ(cancelOpen.seenTitle(), QStringLiteral("Select one or more files to open"));
}

// The last case asks for an id whose texts are empty. EXPECT_STREQ tells null from "", so both
// pointers must lead to real, empty strings.
TEST(WidgetHelpersTest, PromptAndTipOfCommandStrings)
{
    const struct
    {
        UINT id;
        const char* prompt;
        const char* tip;
    } cases[] = {
        { 57665, "Quit the application; prompts to save documents", "Exit" },
        { 57616, "Open this document", "Open this document" },
        { 502, "", "" },
    };
    for (const auto& c : cases) {
        const auto texts = LoadPromptAndTip(c.id);
        EXPECT_STREQ(texts.first, c.prompt) << c.id;
        EXPECT_STREQ(texts.second, c.tip) << c.id;
    }
}

TEST(WidgetHelpersTest, AutoSizeListCoversItsRowsUpToTheLimit)
{
    QMQtAutoSizeListWidget list;
    list.SetRowLimit(5);
    // Without rows even the frame is left out, so the empty list collapses completely.
    EXPECT_EQ(list.sizeHint().height(), 0);
    list.addItems({ "one", "two", "three" });
    int rows = 0;
    for (int i = 0; i < 3; ++i)
        rows += list.sizeHintForRow(i);
    // If rows had no height, the comparisons below would hold without proving that rows are
    // counted.
    ASSERT_GT(rows, 0);
    // The frame counts at the top and at the bottom. Three rows of 20 with a frame of 1 would give
    // 62, and the limit of 5 is not reached. With the limit of 1 set below, the same list would
    // give 22.
    EXPECT_EQ(list.sizeHint().height(), rows + 2 * list.frameWidth());
    list.SetRowLimit(1);
    EXPECT_EQ(list.sizeHint().height(), list.sizeHintForRow(0) + 2 * list.frameWidth());
    // A minimum of 0 lets a layout squeeze the list below its preferred height.
    EXPECT_EQ(list.minimumSizeHint().height(), 0);
}

// Orientation 1 scrolls horizontally and 0 vertically; the same checks run for both with the two
// scroll bars swapped.
TEST(WidgetHelpersTest, AutoSizeScrollAreaFitsItsContentAndWheelsAlongItsOrientation)
{
    for (int nOrientation : { 1, 0 }) {
        SCOPED_TRACE(nOrientation);
        QMQtAutoSizeScrollArea area(nullptr, nOrientation);
        // Created on the heap because setWidget hands the content over to the scroll area, which
        // deletes it.
        auto* pContent = new QWidget;
        pContent->setMinimumSize(300, 200);
        pContent->resize(300, 200);
        area.setWidget(pContent);
        area.resize(100, 100);
        // A plain widget without a layout has an invalid size hint, and the area passes on that
        // hint, not the 300 by 200 of the content's actual size.
        EXPECT_EQ(area.sizeHint(), pContent->sizeHint());
        const QSize minimum = area.minimumSizeHint();
        // Along the scrolling direction the area may shrink to nothing, since the bar can reach
        // the rest.
        EXPECT_EQ(nOrientation == 1 ? minimum.width() : minimum.height(), 0);

        QScrollBar* pAlong = nOrientation == 1 ? area.horizontalScrollBar() : area.verticalScrollBar();
        QScrollBar* pAcross = nOrientation == 1 ? area.verticalScrollBar() : area.horizontalScrollBar();
        // The ranges are set by hand so that both bars have room to move, whatever the layout of
        // the hidden area gave them.
        pAlong->setRange(0, 100);
        pAcross->setRange(0, 100);
        const int nAcross = pAcross->value();
        // The turn is vertical in both passes, so for orientation 1 it has to be redirected to the
        // horizontal bar.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area.viewport(), &wheel);
        // How far one notch scrolls depends on settings, so only the direction is checked.
        EXPECT_GT(pAlong->value(), 0);
        EXPECT_EQ(pAcross->value(), nAcross);
    }
}

TEST(WidgetHelpersTest, OpenDialogAnswersTheChosenFileOrNothing)
{
    // The file dialog takes the active window as its parent: a window an earlier test left for
    // deferred deletion would otherwise be deleted inside the dialog's loop, taking the dialog along.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::setActiveWindow(nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("song.zav"));
    {
        // The open dialog accepts existing files, so the target is created first; the block closes
        // it before the dialog runs.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    test::ModalCloser closer([&](QWidget* modal) { test::ModalCloser::acceptFile(modal, target); });
    EXPECT_EQ(GetOpenFileNameDlg(kFileTypeScore | kFileTypeAll, kFileTypeScore, dir.path()), target);
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenTitle(), QStringLiteral("Open"));

    test::ModalCloser cancel;
    EXPECT_TRUE(GetOpenFileNameDlg(kFileTypeScore, kFileTypeScore, dir.path()).isEmpty());
    EXPECT_TRUE(cancel.acted());
}

// The callbacks work on the current row, and the selection travels with a moved item, so repeated
// calls keep moving the same one.
TEST(WidgetHelpersTest, ListEditingCallbacks)
{
    QListWidget list;
    list.addItems({ "a", "b", "c" });
    auto order = [&list] {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts.join(QString());
    };
    list.setCurrentRow(2);
    // The last row has nowhere to go, so the order stays.
    ListWidgetMoveDown(&list);
    EXPECT_EQ(order(), QStringLiteral("abc"));
    ListWidgetMoveUp(&list);
    EXPECT_EQ(order(), QStringLiteral("acb"));
    EXPECT_EQ(list.currentRow(), 1);
    ListWidgetMoveDown(&list);
    EXPECT_EQ(order(), QStringLiteral("abc"));
    EXPECT_EQ(list.currentRow(), 2);
    list.setCurrentRow(0);
    // The same holds for the first row when moving up.
    ListWidgetMoveUp(&list);
    EXPECT_EQ(order(), QStringLiteral("abc"));
    ListWidgetDeleteCurrent(&list);
    EXPECT_EQ(order(), QStringLiteral("bc"));
    // A null list is ignored.
    ListWidgetMoveUp(nullptr);
}

TEST(WidgetHelpersTest, ResizeFilterKeepsTheChildFilling)
{
    QWidget parent;
    QWidget child(&parent);
    InstallLambdaEventFilter(&parent, QEvent::Resize, FitToResizeCallback(&child));
    parent.resize(120, 80);
    // Qt holds back the resize event of a hidden widget until it is shown, so the child can fit
    // only after this.
    parent.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 120, 80));
    parent.resize(60, 30);
    QCoreApplication::processEvents();
    EXPECT_EQ(child.geometry(), QRect(0, 0, 60, 30));
}

// Paint target that leaves two traces: the counter and surface for the calls, and a red 4 by 4
// corner for what reached the picture.
class WidgetHelpersPaintProbe : public IPaintTarget
{
public:
    void PaintWidget(QWidget* pSurface, QPainter& painter, QPaintEvent*) override
    {
        ++calls;
        surface = pSurface;
        painter.fillRect(QRect(0, 0, 4, 4), Qt::red);
    }
    int calls = 0;
    QWidget* surface = nullptr;
};

TEST(WidgetHelpersTest, PaintFrameAndScrollAreaPaintThroughTheirTarget)
{
    QMQtPaintFrame frame;
    frame.resize(20, 20);
    WidgetHelpersPaintProbe probe;
    // grab paints at once without showing the widget. With no target set the frame must still
    // paint, only without calling anyone.
    frame.grab();
    EXPECT_EQ(probe.calls, 0);
    frame.SetDrawTarget(&probe);
    const QImage image = frame.grab().toImage();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.surface, &frame);
    // Pixel (1, 1) lies inside the probe's 4 by 4 square.
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red));

    QMQtScrollArea area(nullptr, &probe);
    area.resize(50, 50);
    area.grab();
    EXPECT_EQ(probe.calls, 2);
    // A scroll area draws its contents on the viewport, so the target receives that widget and not
    // the area.
    EXPECT_EQ(probe.surface, area.viewport());
    // After detaching, the area may outlive its target: painting goes on without the call, and the
    // count stays at 2.
    area.DetachView();
    area.grab();
    EXPECT_EQ(probe.calls, 2);
}

// The painter writes straight into the vector, so the vector must outlive it and keep its storage
// until the painter is ended.
TEST(WidgetHelpersTest, ImagePainterDrawsIntoTheCallersBuffer)
{
    std::vector<std::uint32_t> pixels(6 * 4, 0);
    QPainter* painter = BeginImagePainter(pixels.data(), 6, 4);
    ASSERT_NE(painter, nullptr);
    EXPECT_TRUE(painter->isActive());
    painter->fillRect(QRect(0, 0, 3, 4), QColor(255, 0, 0));
    EndImagePainter(painter);
    // Pixels are 32-bit values with alpha on top, then red, green and blue, so opaque red reads
    // 0xFFFF0000.
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // Index 2 + 6 * 3 = 20 is column 2 of the last row. Finding red there shows that rows follow
    // each other every 6 pixels without padding.
    EXPECT_EQ(pixels[2 + 6 * 3], 0xFFFF0000u);
    EXPECT_EQ(pixels[3], 0u);

    EXPECT_EQ(BeginImagePainter(nullptr, 6, 4), nullptr);
    EXPECT_EQ(BeginImagePainter(pixels.data(), 0, 4), nullptr);
    // This size would need 40,000,000,000 bytes; it has to be refused before the small buffer is
    // touched.
    EXPECT_EQ(BeginImagePainter(pixels.data(), 100000, 100000), nullptr);
    EndImagePainter(nullptr);
}

TEST(WidgetHelpersTest, BufferPainterPaintsIntoTheCallersBufferUntilItGoes)
{
    std::vector<std::uint32_t> pixels(6 * 4, 0);
    {
        // The object's lifetime bounds the painting: the inner block ends it before the pixels are
        // read.
        CBufferPainter painter(pixels.data(), 6, 4);
        ASSERT_NE(painter.GetPainter(), nullptr);
        EXPECT_TRUE(painter.GetPainter()->isActive());
        painter.GetPainter()->fillRect(QRect(3, 0, 3, 4), QColor(0, 0, 255));
    }
    EXPECT_EQ(pixels[3], 0xFF0000FFu);
    // Index 5 + 6 * 3 = 23 is the very last pixel of the buffer.
    EXPECT_EQ(pixels[5 + 6 * 3], 0xFF0000FFu);
    EXPECT_EQ(pixels[2], 0u);

    // No buffer, an empty size, a size past what an image holds: no painter.
    const struct
    {
        void* pBits;
        int nWidth;
        int nHeight;
    } refused[] = { { nullptr, 6, 4 }, { pixels.data(), 0, 4 }, { pixels.data(), 100000, 100000 } };
    for (const auto& c : refused)
        EXPECT_EQ(CBufferPainter(c.pBits, c.nWidth, c.nHeight).GetPainter(), nullptr);
}

TEST(WidgetHelpersTest, ShortcutCallsItsFunction)
{
    QWidget parent;
    int calls = 0;
    QShortcut* shortcut = MakeShortcut(
        QKeySequence(QStringLiteral("Ctrl+K")), &parent, [&calls] { ++calls; }, Qt::ApplicationShortcut);
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->parent(), &parent);
    EXPECT_EQ(shortcut->key(), QKeySequence(QStringLiteral("Ctrl+K")));
    EXPECT_EQ(shortcut->context(), Qt::ApplicationShortcut);
    // Emitting the signal directly avoids the need for an active window and a real key press.
    emit shortcut->activated();
    EXPECT_EQ(calls, 1);
    // Without a parent no shortcut is made.
    EXPECT_EQ(MakeShortcut(QKeySequence(), nullptr, {}), nullptr);
}

// The low byte is red, then green, then blue, the reverse of Qt's order. The top byte is
// transparency, the inverse of Qt's alpha: 0x80 is 128, and 255 - 128 gives 127. A plain colour
// with a top byte of 0 is therefore opaque.
TEST(ColorRefTest, ConvertsBothWays)
{
    const struct
    {
        COLORREF value;
        QColor color;
    } cases[] = {
        { 0x000000FF, QColor(255, 0, 0, 255) },
        { 0x00CC0000, QColor(0, 0, 0xCC, 255) },
        { 0x0000FF00, QColor(0, 255, 0, 255) },
        { 0x80102030, QColor(0x30, 0x20, 0x10, 127) },
        { 0xFFFFFFFF, QColor(255, 255, 255, 0) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorRefToQColor(c.value), c.color) << std::hex << c.value;
        EXPECT_EQ(QColorToColorRef(c.color), c.value) << std::hex << c.value;
    }
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetGValue(0x030201u), 2);
    // A colour held as hue, saturation and value must be converted to its red, green and blue
    // parts first; hue 0 at full strength is pure red.
    EXPECT_EQ(QColorToColorRef(QColor::fromHsv(0, 255, 255)), 0x000000FFu);
}

} // namespace
} // namespace qm
