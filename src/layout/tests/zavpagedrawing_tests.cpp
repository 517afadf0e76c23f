// Drawing laid-out pages through a painter that records the furniture it is asked to draw: page
// numbers, headings, staff labels, brackets and braces, the colours of active and faded staves,
// the ledger lines of the chords, and the editing aids that only a context brings.
#include "layout/drawnobject.h"
#include "layout/pagedrawcontext.h"
#include "layout/pagetemplatelist.h"
#include "layout/palettemode.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

// One DrawStaffLabel call as the recorder saw it. The staff is a borrowed pointer, kept so that a
// test can ask it for its line and tell first-line labels from later ones.
struct TRecordedLabel
{
    const CZAVStaff* pStaff;
    std::string text;
    // Holds the painter's bSmall argument; the label test expects it true for short names and for
    // numbers such as "1.", false for full names.
    bool bShort;
};

// Stands in for the real painter: the overrides below append to lists or raise counters and draw
// nothing. Records pile up over successive draws, so a test that draws twice must clear the list
// it is about to read. Pages and staves are kept as raw pointers, to be compared while the layout
// they came from still exists.
class CRecordingPagePainter : public CScorePainter
{
public:
    // One call feeds two lists, the number itself and its placement. Clearing one leaves the other
    // growing, so each test clears the list it reads.
    void DrawPageNumber(
        const CZAVPage* pPage, bool bTop, int nDistance, int, int, int nAlignment, int nNumber) override
    {
        numbers.emplace_back(pPage, nNumber);
        numberPlaces.push_back({ pPage, bTop, nDistance, nAlignment });
    }
    void DrawPageFrame(const CZAVPage* pPage, int, int, int, int) override { framedPages.push_back(pPage); }
    void DrawPageCredit(int nOffset, const CString& text) override
    {
        credits.emplace_back(nOffset, text.GetString());
    }
    void DrawPageTitle(int, const CString& text) override { titles.emplace_back(text.GetString()); }
    void DrawStaffLabel(CZAVStaff* pStaff, const CString& text, int, bool bSmall) override
    {
        labels.push_back({ pStaff, text.GetString(), bSmall });
    }
    void DrawStaffBracket(CZAVStaff* pFirst, CZAVStaff* pLast) override
    {
        brackets.emplace_back(pFirst, pLast);
    }
    void DrawStaffBrace(CZAVStaff* pFirst, CZAVStaff* pLast, bool bBracketInside) override
    {
        braces.push_back({ pFirst, pLast, bBracketInside });
    }
    void DrawLineSelectionBars(CZAVStaff*, CZAVStaff*) override { ++nSelectionBars; }
    void DrawLineSelectionFill(CZAVStaff*, CZAVStaff*) override { ++nSelectionFills; }
    // The fixed rectangle is a token: the editing-aids test looks for the same CRect(1, 2, 3, 4)
    // in the staff slot, which shows that the drawing stores what the painter returns.
    CRect DrawMarkerTriangle(int, int) override
    {
        ++nMarkers;
        return CRect(1, 2, 3, 4);
    }
    void DrawAnchorHandle(CChunkAnchor&) override { ++nAnchors; }
    // Notes the flags for DrawMeasureStaffLines, then passes the call on so that the base
    // painter's own colour handling still takes place.
    void PushObjectColor(int nFlags, int nVoice, unsigned colour) override
    {
        m_nLastFlags = nFlags;
        CScorePainter::PushObjectColor(nFlags, nVoice, colour);
    }
    // The call carries no object flags, so the line is paired with those pushed last. This works
    // because the colour is pushed before the staff lines are drawn; a line drawn with no push
    // before it would be recorded with -1.
    void DrawMeasureStaffLines(int, int, unsigned, int, bool, bool, bool, int) override
    {
        staffLineFlags.emplace_back(GetStaff(), m_nLastFlags);
    }
    // Adding the origin makes barlines comparable between draws that start from different origins:
    // x 200 at origin 1500 and x 1700 at origin 0 both record 1700.
    void DrawBarline(int x, int, bool, bool) override { barlineXs.push_back(GetOriginX() + x); }
    // The left and right extents are merged into one range for the chord. With left 3 to 5 and
    // right 1 to 4, the record holds 1 as lowest and 5 as highest.
    void DrawLedgerLines(int x, int nLeftMin, int nLeftMax, int nRightMin, int nRightMax, int,
        int nBottomLine, int nTopLine) override
    {
        ledgers.push_back({ GetStaff(), x, std::min(nLeftMin, nRightMin), std::max(nLeftMax, nRightMax),
            nBottomLine, nTopLine });
    }

    struct TBrace
    {
        CZAVStaff* pFirst;
        CZAVStaff* pLast;
        bool bBracketInside;
    };
    // The page with the number drawn on it; a page without an entry had no number drawn.
    std::vector<std::pair<const CZAVPage*, int>> numbers;
    struct TNumberPlace
    {
        const CZAVPage* pPage;
        bool bTop;
        int nDistance;
        int nAlignment;
    };
    std::vector<TNumberPlace> numberPlaces;
    std::vector<const CZAVPage*> framedPages;
    std::vector<std::pair<int, std::string>> credits;
    std::vector<std::string> titles;
    std::vector<TRecordedLabel> labels;
    std::vector<std::pair<CZAVStaff*, CZAVStaff*>> brackets;
    std::vector<TBrace> braces;
    // The staff with the colour flags in force for its lines, one entry per DrawMeasureStaffLines
    // call.
    std::vector<std::pair<CZAVStaff*, int>> staffLineFlags;
    struct TLedgers
    {
        CZAVStaff* pStaff;
        int x;
        int nLowest;
        int nHighest;
        int nBottomLine;
        int nTopLine;
    };
    std::vector<TLedgers> ledgers;
    // Where each barline was drawn, from the painter's origin.
    std::vector<int> barlineXs;
    // These four counters only go up and no test resets them, so exact counts have to be checked
    // before a further draw with a context adds to them.
    int nSelectionBars = 0;
    int nSelectionFills = 0;
    int nMarkers = 0;
    int nAnchors = 0;

private:
    // Starts at -1, a value none of the tests expects, so staff lines drawn before any colour was
    // pushed show up as a mismatch.
    int m_nLastFlags = -1;
};

// A view's state as the drawing asks it: the first line and staff current, staff 0 active.
class CFakePageDrawContext : public IPageDrawContext
{
public:
    bool EnsureSynced() override { return true; }
    bool IsOffscreen() const override { return bOffscreen; }
    bool IsPrinting() const override { return bPrinting; }
    // Compares by pointer, so at most one staff is active, and while pActive is null no real staff
    // is.
    bool IsStaffActive(const CZAVStaff* pStaff) override { return pStaff == pActive; }
    CZAVPage* GetCurrentPage() const override { return pPage; }
    CZAVSystem* GetCurrentLine() const override { return pLine; }
    CZAVStaff* GetCurrentStaff() const override { return pStaff; }
    // This and the next three answers are fixed at true, so whether an aid appears depends on the
    // pointers and the two flags a test sets, or on there being a context at all.
    bool HighlightCurrentLine() const override { return true; }
    bool ShowStaffDistanceMarks() const override { return true; }
    bool IsVelocityEditing() const override { return true; }
    bool IsTempoEditing() const override { return true; }

    // The pointers are borrowed and start null: a context used as it comes has no current page,
    // line or staff, which is enough for the margin frame test.
    CZAVPage* pPage = nullptr;
    CZAVSystem* pLine = nullptr;
    CZAVStaff* pStaff = nullptr;
    const CZAVStaff* pActive = nullptr;
    bool bOffscreen = false;
    bool bPrinting = false;
};

// A switch among the program settings for the lifetime of the object: by default 1539 (colours in
// printed pages).
class CPrintColourSetting : public IPropertiesOwner
{
public:
    // The previous settings object is read in the initialiser list, before the body puts this one
    // in its place; taken later, it would be this object itself and the destructor could not
    // restore the old one. The property is added before the object goes into use.
    explicit CPrintColourSetting(bool bOn, DWORD nId = 1539)
        : m_pPrevious(GetSettingsApp())
    {
        CreateDialogProperties(false);
        AddBool(nId, false, bOn);
        SetSettingsApp(this);
    }
    // Puts back what the constructor found. Nested objects must therefore end in reverse order of
    // creation, which block scope ensures.
    ~CPrintColourSetting() override { SetSettingsApp(m_pPrevious); }

private:
    // Borrowed, not owned: it is only handed back to SetSettingsApp.
    IPropertiesOwner* m_pPrevious;
};

// Shared ground for the tests: add parts, set their properties, call LayOut, then draw and read
// the painter's records. Pages are fetched after LayOut, since it is the line breaking that forms
// them.
class PageDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        // The palette mode is global, so it is saved before being zeroed and put back in TearDown;
        // otherwise bits set by one test would colour the next.
        m_nSavedMode = GetPaletteModeBits();
        SetPaletteModeBits(0);
        // The owner links the score to the document, through which the tests' SetPropertyInt calls
        // reach the drawing.
        score.SetOwner(&document);
        score.SetTitle("Sonata");
    }
    void TearDown() override
    {
        SetPaletteModeBits(m_nSavedMode);
        QLoggingCategory::setFilterRules(QString());
    }
    // A part of the staves over enough bars for two pages at least.
    CPart* AddPart(int nStaves, int nBars = 60)
    {
        CPart* pPart = test::AddFixturePart(score, nStaves, nBars);
        // Every bar gets the same large width, so the part needs many lines: 60 bars come to
        // 640080 units. The widths must be in place before LayOut breaks the lines.
        for (CSystem* pBar : pPart->GetSystemManager()->GetSystems())
            pBar->SetWidth(10668);
        return pPart;
    }
    // Three steps in a fixed order: break every part into lines, reset the painter once, then
    // prepare each page's metrics with that painter. The metrics need the pages from the first
    // step, and a reset inside the last loop would come between pages already measured.
    void LayOut()
    {
        for (int p = 0; p < score.GetPartCount(); ++p)
            score.GetPart(p)->BreakIntoLines(false);
        painter.ResetLayout(1);
        for (int p = 0; p < score.GetPartCount(); ++p)
            for (const auto& pPage : score.GetPart(p)->GetPages())
                pPage->PrepareMetrics(painter);
    }
    // Draws every page of one part in order, without clearing the records. A null context stands
    // for drawing without a view.
    void DrawAll(CPart* pPart, IPageDrawContext* pContext = nullptr)
    {
        for (const auto& pPage : pPart->GetPages())
            pPage->Draw(painter, pContext, nullptr);
    }

    // Declared before the score and so destroyed after it, which keeps the score's owner alive for
    // as long as the score.
    CStandaloneScoreDocument document;
    CScore score;
    CRecordingPagePainter painter;
    unsigned m_nSavedMode = 0;
};

// Property 8300 gives the first page's number, so 5 makes the second page 6. Property 8244 chooses
// the pages: 0 numbers both, 1 leaves out the first, 2 leaves out both.
TEST_F(PageDrawingTest, PageNumbersFollowTheDocumentProperties)
{
    CPart* pPart = AddPart(2, 160);
    document.SetPropertyInt(8300, 5);
    LayOut();
    ASSERT_GE(pPart->GetPages().size(), 2u);
    const CZAVPage* pFirst = pPart->GetPages()[0].get();
    const CZAVPage* pSecond = pPart->GetPages()[1].get();
    const struct
    {
        int nShown;
        bool bFirst;
        bool bSecond;
    } cases[] = { { 0, true, true }, { 1, false, true }, { 2, false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nShown);
        document.SetPropertyInt(8244, c.nShown);
        painter.numbers.clear();
        DrawAll(pPart);
        // Looks up the number recorded for a page; -1 means none was drawn, which cannot be
        // confused with the expected 5 or 6.
        auto numberOf = [this](const CZAVPage* pPage) {
            for (const auto& [pDrawn, nNumber] : painter.numbers)
                if (pDrawn == pPage)
                    return nNumber;
            return -1;
        };
        EXPECT_EQ(numberOf(pFirst), c.bFirst ? 5 : -1);
        EXPECT_EQ(numberOf(pSecond), c.bSecond ? 6 : -1);
    }
}

// The place and alignment of the number; inside and outside depend on the side of the page.
TEST_F(PageDrawingTest, PageNumbersStandWhereTheirPlaceAndAlignmentSay)
{
    CPart* pPart = AddPart(2, 160);
    CPageTemplateList& templates = pPart->GetPageTemplates();
    templates.SetLayout(PAGE_LAYOUT_FACING);
    for (int nSide : { PAGE_SIDE_LEFT, PAGE_SIDE_RIGHT })
        templates.SetPreset(nSide, templates.GetPreset(nSide)); // the slot gives the side
    // With 0 every page gets a number, on which the count check inside the loop relies.
    document.SetPropertyInt(8244, 0);
    LayOut();
    ASSERT_GE(pPart->GetPages().size(), 2u);
    const CZAVPage* pLeft = pPart->GetPages()[0].get();
    const CZAVPage* pRight = pPart->GetPages()[1].get();
    ASSERT_EQ(pLeft->GetTemplate().m_nPageSide, PAGE_SIDE_LEFT);
    ASSERT_EQ(pRight->GetTemplate().m_nPageSide, PAGE_SIDE_RIGHT);
    // Values 0 to 2 ignore the page side. Value 3 gives right on a left page and left on a right
    // page, so both numbers stand towards the fold; 4 is the reverse, towards the outer edges. The
    // 9 covers a value outside the list, which is drawn centred.
    const struct
    {
        int nAlignment; // property 8245
        int nOnLeftPage; // -1 left, 0 centre, 1 right
        int nOnRightPage;
    } alignments[] = { { 0, -1, -1 }, { 1, 1, 1 }, { 2, 0, 0 }, { 3, 1, -1 }, { 4, -1, 1 }, { 9, 0, 0 } };
    for (int nPlace : { 0, 1 })
        for (const auto& c : alignments) {
            SCOPED_TRACE(testing::Message() << "place " << nPlace << " alignment " << c.nAlignment);
            document.SetPropertyInt(8246, nPlace);
            document.SetPropertyInt(8245, c.nAlignment);
            painter.numberPlaces.clear();
            DrawAll(pPart);
            ASSERT_EQ(painter.numberPlaces.size(), pPart->GetPages().size());
            for (const auto& drawn : painter.numberPlaces) {
                // Pages after the first two are drawn and counted, but their placement is not
                // checked.
                if (drawn.pPage != pLeft && drawn.pPage != pRight)
                    continue;
                const CPageTemplate& page = drawn.pPage->GetTemplate();
                EXPECT_EQ(drawn.bTop, nPlace == 0);
                // The distance is the margin of the edge the number stands at: place 0 takes the
                // top margin, place 1 the bottom one.
                EXPECT_EQ(drawn.nDistance, nPlace == 0 ? page.m_nTopMargin : page.m_nBottomMargin);
                EXPECT_EQ(drawn.nAlignment, drawn.pPage == pLeft ? c.nOnLeftPage : c.nOnRightPage);
            }
        }
}

// The margin frame: on the screen by program setting 66, in print by the arrangement that centres
// on the page; never into an off-screen image.
TEST_F(PageDrawingTest, TheMarginFrameFollowsTheSettingOnScreenAndTheArrangementInPrint)
{
    CPart* pPart = AddPart(1, 4);
    LayOut();
    CZAVPage* pPage = pPart->GetPages()[0].get();
    // The rows cross the two conditions on purpose: the setting is off where the arrangement would
    // ask for a frame on screen, and on where it must not count in print. A missing context is
    // treated as the screen.
    const struct
    {
        const char* name;
        bool bContext;
        bool bPrinting;
        bool bOffscreen;
        bool bSetting;
        int nArrangement;
        bool bFrame;
    } cases[] = {
        { "screen, setting on", true, false, false, true, PAGE_LAYOUT_LOOSE_LEAF, true },
        { "screen, setting off", true, false, false, false, PAGE_LAYOUT_CENTER_ON_PAGE, false },
        { "no view, setting on", false, false, false, true, PAGE_LAYOUT_LOOSE_LEAF, true },
        { "off-screen, setting on", true, false, true, true, PAGE_LAYOUT_LOOSE_LEAF, false },
        { "print, setting on", true, true, false, true, PAGE_LAYOUT_LOOSE_LEAF, false },
        { "print, centred on the page", true, true, false, false, PAGE_LAYOUT_CENTER_ON_PAGE, true },
        { "off-screen print, centred", true, true, true, true, PAGE_LAYOUT_CENTER_ON_PAGE, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so the settings in force before are back before the
        // next case installs its own.
        CPrintColourSetting showMargins(c.bSetting, 66);
        // Changed after the layout and without a new one: the page already laid out must follow
        // the arrangement at the time it is drawn.
        pPart->GetPageTemplates().SetLayout(c.nArrangement);
        CFakePageDrawContext context;
        context.bPrinting = c.bPrinting;
        context.bOffscreen = c.bOffscreen;
        painter.framedPages.clear();
        pPage->Draw(painter, c.bContext ? &context : nullptr, nullptr);
        // Comparing the whole list checks the count as well as the page, so a frame drawn twice
        // fails too.
        EXPECT_EQ(painter.framedPages,
            c.bFrame ? std::vector<const CZAVPage*> { pPage } : std::vector<const CZAVPage*> {});
    }
}

// The credit line (the composer) stands below the title, only on a page with a credit height.
TEST_F(PageDrawingTest, TheCreditHeadingStandsBelowTheTitle)
{
    score.SetComposer("J. Haydn");
    CPart* pPart = AddPart(1, 4);
    // Supplies the 40 in the expected offset below; it is set before the layout.
    pPart->SetParam(3, 40);
    LayOut();
    CZAVPage* pPage = pPart->GetPages()[0].get();
    pPage->SetTitleHeight(300);
    // The composer is already set here, so the missing credit can only come from the zero height.
    pPage->SetCreditHeight(0);
    pPage->Draw(painter, nullptr, nullptr);
    EXPECT_TRUE(painter.credits.empty());
    pPage->SetCreditHeight(120);
    pPage->Draw(painter, nullptr, nullptr);
    ASSERT_EQ(painter.credits.size(), 1u);
    // The offset adds up the part's parameter, the credit height and the title height: 40 + 120 +
    // 300 = 460.
    EXPECT_EQ(painter.credits[0].first, 40 + 120 + 300);
    EXPECT_EQ(painter.credits[0].second, "J. Haydn");
}

TEST_F(PageDrawingTest, TheTitleNamesThePartOnlyWhenThereAreSeveral)
{
    CPart* pFirst = AddPart(1, 4);
    pFirst->SetName("Flute");
    LayOut();
    // Gives the page room for a title; the part is named "Flute" by now, yet a single part must
    // show the score's title alone.
    pFirst->GetPages().front()->SetTitleHeight(CZAVPage::TITLE_HEIGHT);
    DrawAll(pFirst);
    ASSERT_EQ(painter.titles.size(), 1u);
    EXPECT_EQ(painter.titles[0], "Sonata");

    CPart* pSecond = AddPart(1, 4);
    pSecond->SetName("Oboe");
    // Lays out both parts again, now that the score has two, so the page is fetched anew on the
    // next line.
    LayOut();
    pSecond->GetPages().front()->SetTitleHeight(CZAVPage::TITLE_HEIGHT);
    // The title recorded for the first part is still in the list and would spoil the count of one.
    painter.titles.clear();
    DrawAll(pSecond);
    ASSERT_EQ(painter.titles.size(), 1u);
    EXPECT_EQ(painter.titles[0], "Sonata - Oboe");
}

TEST_F(PageDrawingTest, StaffLabelsByTheLabelProperty)
{
    CPart* pPart = AddPart(2);
    CSystemManager& manager = *pPart->GetSystemManager();
    manager.GetStaff(0)->SetName("Violin");
    manager.GetStaff(0)->SetShortName("Vl.");
    manager.GetStaff(1)->SetName("Cello");
    manager.GetStaff(1)->SetShortName("Vc.");
    LayOut();
    CZAVPage& first = *pPart->GetPages()[0];
    // Without a second line on this page the later-line expectations would have nothing to check
    // against here.
    ASSERT_GE(first.GetLineCount(), 2);
    const CZAVSystem* pFirstLine = first.GetLine(0);
    // What the first line of the part and a later line show, staff by staff.
    const struct
    {
        int nProperty;
        std::vector<std::string> firstLine;
        bool bFirstShort;
        std::vector<std::string> laterLine;
        bool bLaterShort;
    } cases[] = {
        { 0, { "Violin", "Cello" }, false, { "Vl.", "Vc." }, true },
        { 1, { "Violin", "Cello" }, false, {}, false },
        { 2, { "Vl.", "Vc." }, true, { "Vl.", "Vc." }, true },
        { 3, { "Vl.", "Vc." }, true, {}, false },
        { 4, { "1.", "2." }, true, { "1.", "2." }, true },
        { 7, {}, false, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nProperty);
        document.SetPropertyInt(8240, c.nProperty);
        painter.labels.clear();
        DrawAll(pPart);
        std::vector<std::string> firstLine;
        std::vector<std::string> laterLine;
        // Sorts the labels by line while keeping the drawing order, so the lists also check that
        // the upper staff's label comes before the lower one's.
        for (const TRecordedLabel& label : painter.labels) {
            const bool bFirst = label.pStaff->GetLine() == pFirstLine;
            (bFirst ? firstLine : laterLine).push_back(label.text);
            EXPECT_EQ(label.bShort, bFirst ? c.bFirstShort : c.bLaterShort);
        }
        EXPECT_EQ(firstLine, c.firstLine);
        // Every later line of every page shows the same labels.
        ASSERT_EQ(laterLine.size() % 2, 0u);
        // Steps by two because each labelled line gives one label per staff.
        for (std::size_t i = 0; i < laterLine.size(); i += 2) {
            // The at() call throws when a case expects no later labels, so an unwanted label fails
            // the test instead of reading past the end of an empty list.
            EXPECT_EQ(laterLine[i], c.laterLine.at(0));
            EXPECT_EQ(laterLine[i + 1], c.laterLine.at(1));
        }
        // The loop above passes on an empty list, so labels missing from the later lines have to
        // be caught here.
        if (c.laterLine.empty())
            EXPECT_TRUE(laterLine.empty());
        else
            EXPECT_FALSE(laterLine.empty());
    }
}

TEST_F(PageDrawingTest, AnOssiaStaffHasNoLabel)
{
    CPart* pPart = AddPart(1, 4);
    CSystemManager& manager = *pPart->GetSystemManager();
    manager.GetStaff(0)->SetName("Violin");
    // Inserted at index 0, the ossia becomes the upper staff and the violin moves to index 1,
    // which is where the single label is expected.
    CStaff* pOssia = manager.InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 0);
    ASSERT_NE(pOssia, nullptr);
    // Both staves have a name and neither is given a short one, so the missing label must come
    // from the staff's kind, not from lack of text.
    pOssia->SetName("Ossia");
    // Every bar of the ossia is made visible before the layout, so that the line takes it in; the
    // staff count below confirms this.
    for (int b = 0; b < pOssia->GetMeasureCount(); ++b)
        pOssia->GetMeasure(b)->SetVisible(true);
    document.SetPropertyInt(8240, 2);
    LayOut();
    const CZAVSystem& line = *pPart->GetPages().front()->GetLine(0);
    ASSERT_EQ(line.GetStaffCount(), 2);
    ASSERT_TRUE(line.GetStaff(0)->IsOssia());
    DrawAll(pPart);
    ASSERT_EQ(painter.labels.size(), 1u);
    EXPECT_EQ(painter.labels[0].pStaff, line.GetStaff(1));
}

TEST_F(PageDrawingTest, ABraceMakesRoomForABracketInsideIt)
{
    // In the first case a bracket over staves 1 and 2 lies within a brace over staves 0 to 2, and
    // the last staff ends both at once. In the second only the brace is left, so the flag must be
    // false and no bracket drawn.
    const struct
    {
        DWORD middle;
        DWORD last;
        bool bBracket;
    } cases[] = {
        { CStaff::GROUP_BRACKET_START, CStaff::GROUP_BRACKET_END | CStaff::GROUP_GRAND_STAFF_END, true },
        { 0, CStaff::GROUP_GRAND_STAFF_END, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bBracket);
        // A fresh score and recorder for each case keep the group flags and records of one out of
        // the other; the document is shared as owner and outlives both.
        CScore local;
        local.SetOwner(&document);
        CPart* pPart = test::AddFixturePart(local, 3, 2);
        CSystemManager& manager = *pPart->GetSystemManager();
        manager.GetStaff(0)->SetGroupFlags(CStaff::DEFAULT_GROUP_FLAGS | CStaff::GROUP_GRAND_STAFF_START);
        manager.GetStaff(1)->SetGroupFlags(CStaff::DEFAULT_GROUP_FLAGS | c.middle);
        manager.GetStaff(2)->SetGroupFlags(CStaff::DEFAULT_GROUP_FLAGS | c.last);
        // The same sequence as LayOut, written out because that helper works on the fixture's own
        // score and painter.
        pPart->BreakIntoLines(false);
        CRecordingPagePainter recorder;
        recorder.ResetLayout(1);
        pPart->GetPages().front()->PrepareMetrics(recorder);
        pPart->GetPages().front()->Draw(recorder, nullptr, nullptr);
        const CZAVSystem& line = *pPart->GetPages().front()->GetLine(0);
        ASSERT_EQ(recorder.braces.size(), 1u);
        EXPECT_EQ(recorder.braces[0].pFirst, line.GetStaff(0));
        EXPECT_EQ(recorder.braces[0].pLast, line.GetStaff(2));
        EXPECT_EQ(recorder.braces[0].bBracketInside, c.bBracket);
        EXPECT_EQ(recorder.brackets.size(), c.bBracket ? 1u : 0u);
    }
}

TEST_F(PageDrawingTest, EditingAidsNeedAContextAndFadedStavesNeedTheScreen)
{
    CPart* pPart = AddPart(2, 8);
    LayOut();
    CZAVPage& page = *pPart->GetPages().front();
    CZAVSystem& line = *page.GetLine(0);
    // These bits stay set through the draws without a context and the first one with it, so the
    // difference between them comes from the context, not from the mode.
    SetPaletteModeBits(0x8000 | 0x100000);

    // Without a context: no anchors, markers, overlays or selection bars; black staff lines.
    page.Draw(painter, nullptr, nullptr);
    // None of the counters can go down, so a sum of 0 means each one is 0.
    EXPECT_EQ(painter.nSelectionBars + painter.nSelectionFills + painter.nMarkers + painter.nAnchors, 0);
    for (int s = 0; s < line.GetStaffCount(); ++s) {
        // Has to be checked before the draw with a context, after which the first staff reports
        // both as built.
        EXPECT_FALSE(line.GetStaff(s)->AreVelocityHandlesBuilt());
        EXPECT_FALSE(line.GetStaff(s)->AreTempoObjectsBuilt());
    }
    // Guards the loop that follows, which would pass without checking anything if no staff lines
    // had been recorded.
    ASSERT_FALSE(painter.staffLineFlags.empty());
    for (const auto& [pStaff, nFlags] : painter.staffLineFlags)
        EXPECT_EQ(nFlags, 0x80);
    {
        // Confined to this block, so the printed-colour setting is gone again before the draws
        // with a context.
        CPrintColourSetting colours(true);
        painter.staffLineFlags.clear();
        page.Draw(painter, nullptr, nullptr);
        for (const auto& [pStaff, nFlags] : painter.staffLineFlags)
            EXPECT_EQ(nFlags, 0x8) << "printed colours";
    }

    // With one: the current line's selection aids, markers and overlays; the active staff in
    // anchor colours, the other faded.
    CFakePageDrawContext context;
    context.pPage = &page;
    context.pLine = &line;
    context.pStaff = line.GetStaff(0);
    context.pActive = line.GetStaff(0);
    painter.staffLineFlags.clear();
    page.Draw(painter, &context, nullptr);
    EXPECT_EQ(painter.nSelectionBars, 1);
    EXPECT_EQ(painter.nSelectionFills, 1);
    // One marker is expected for every staff slot of the current line.
    EXPECT_EQ(painter.nMarkers, int(line.GetStaffSlotIndexes().size()));
    EXPECT_EQ(line.GetStaffSlot(line.GetStaffSlotIndexes().front())->m_marker, CRect(1, 2, 3, 4));
    // Only the current staff shows its anchors; those of the other staff would raise the count.
    EXPECT_EQ(painter.nAnchors, int(line.GetStaff(0)->GetAnchors().size()));
    EXPECT_TRUE(line.GetStaff(0)->AreVelocityHandlesBuilt());
    EXPECT_TRUE(line.GetStaff(0)->AreTempoObjectsBuilt());
    EXPECT_FALSE(line.GetStaff(1)->AreTempoObjectsBuilt()) << "the tempo curve is the first staff's";
    int nLinesSeen = 0;
    for (const auto& [pStaff, nFlags] : painter.staffLineFlags) {
        // The page may hold further lines; only the two staves of the current one are compared
        // here, and the counter below makes sure that there were any.
        if (pStaff->GetLine() != &line)
            continue;
        ++nLinesSeen;
        // The active staff carries 0x8 on top of the 0x1000 that both staves have, giving 0x1008.
        EXPECT_EQ(nFlags, pStaff == line.GetStaff(0) ? 0x1008 : 0x1000);
    }
    EXPECT_GT(nLinesSeen, 0);

    // Off-screen output draws every staff in the printed colours.
    context.bOffscreen = true;
    // The same mode serves the off-screen draw and the on-screen one after it, so only bOffscreen
    // separates 0x80 for all staves from 0x2008 and 0x2000. The context still names an active
    // staff, which the off-screen draw must ignore.
    SetPaletteModeBits(0x10000);
    painter.staffLineFlags.clear();
    page.Draw(painter, &context, nullptr);
    for (const auto& [pStaff, nFlags] : painter.staffLineFlags)
        EXPECT_EQ(nFlags, 0x80);
    context.bOffscreen = false;
    painter.staffLineFlags.clear();
    page.Draw(painter, &context, nullptr);
    for (const auto& [pStaff, nFlags] : painter.staffLineFlags)
        EXPECT_EQ(nFlags, pStaff == line.GetStaff(0) ? 0x2008 : 0x2000) << "hidden-symbol mode";
}

TEST_F(PageDrawingTest, EveryChordOfAStaffGetsItsLedgerLinesFromTheStaffsLeftEdge)
{
    CPart* pPart = AddPart(2, 8);
    // Bar 1 of the lower staff: a chord reaching a third above the top line, one inside the staff.
    CMeasure* pMeasure = pPart->GetSystemManager()->GetStaff(1)->GetMeasure(1);
    std::vector<CStemChunk*> stems;
    // The code's low 16 bits are what the painter receives: 0x8800C arrives as 0x800C, 4 above the
    // top line at 0x8008, while 0x88004 gives 0x8004, between the lines at 0x8000 and 0x8008.
    for (int nCode : { 0x8800C, 0x88004 }) {
        auto* pEvent = new CVerticalEventChunk(test::FixtureNewId(score));
        // The higher chord is placed first and the other well after it, so that the order of the
        // stems matches the order of the recorded calls.
        pEvent->SetPositionDirect(nCode == 0x8800C ? 4000 : 20000);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(test::FixtureNewId(score), 4, 0);
        pStem->SetVoiceDirect(0);
        // The stem is attached to an event that already belongs to the measure, and gets its note
        // after that.
        ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(test::FixtureNewId(score))->SetParam(CNoteChunk::PARAM_CODE, nCode);
        stems.push_back(pStem);
    }
    // Runs once both chords are complete and before the layout uses the bar.
    pMeasure->ApplyContext();
    LayOut();
    CZAVPage& page = *pPart->GetPages().front();
    page.Draw(painter, nullptr, nullptr);
    CZAVStaff* pLower = page.GetLine(0)->GetStaff(1);
    // The chord inside the staff is counted too: the page hands every chord's range to the
    // painter, even where no ledger line is needed.
    ASSERT_EQ(painter.ledgers.size(), 2u) << "one call per chord, on its own staff only";
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const CDrawnObject* pObject = stems[i]->GetDrawObject();
        ASSERT_NE(pObject, nullptr);
        EXPECT_EQ(painter.ledgers[i].pStaff, pLower);
        EXPECT_EQ(painter.ledgers[i].x, pObject->GetRefX());
        EXPECT_EQ(painter.ledgers[i].nBottomLine, 0x8000);
        EXPECT_EQ(painter.ledgers[i].nTopLine, 0x8008);
    }
    EXPECT_EQ(painter.ledgers[0].nHighest, 0x800C);
    // Bar 1 starts where the front bar ends, so an x measured from the staff's left edge must
    // exceed that bar's width.
    EXPECT_GT(painter.ledgers[0].x, pLower->GetMeasures().front()->GetWidth()) << "x counts the bar before";
}

TEST_F(PageDrawingTest, AHighlightedBarlineIsDrawnWhereThePageDrawsIt)
{
    // An indented first line: the highlight, drawn on its own after the page, must take the
    // staff's origin, indent included, and leave the painter's origin as it found it.
    CPart* pPart = AddPart(1, 4);
    // Set before LayOut, which passes it to the first line as its indent; the assertion below
    // makes sure there is an indent to lose.
    pPart->GetSystemManager()->GetSystem(0)->SetParam(1, 1500);
    LayOut();
    CZAVPage& page = *pPart->GetPages().front();
    ASSERT_EQ(page.GetLine(0)->GetLeftIndent(), 1500);
    page.Draw(painter, nullptr, nullptr);
    CBarlineChunk* pBarline = pPart->GetSystemManager()->GetSystem(1)->GetStartBarline();
    ASSERT_NE(pBarline, nullptr);
    CDrawnObject* pObject = pBarline->GetDrawObject();
    ASSERT_NE(pObject, nullptr);
    // Taken after the page has been drawn: it is the origin that a separate highlight would start
    // from and must leave unchanged.
    const int nOrigin = painter.GetOriginX();
    painter.barlineXs.clear();
    // Draws the staff's barlines again by themselves to learn where the page puts them, in the
    // origin-based positions the recorder keeps.
    page.GetLine(0)->GetFirstStaff()->DrawWideObjects(painter, nullptr);
    ASSERT_FALSE(painter.barlineXs.empty());
    // A copy, because the recorder's list is cleared before the highlight is drawn.
    const std::vector<int> onPage = painter.barlineXs;
    // Puts the origin back in case the staff's drawing moved it, so the highlight starts from the
    // value compared at the end.
    painter.SetOriginX(nOrigin);
    painter.barlineXs.clear();
    pObject->DrawChunk(painter, nullptr, 0, 0);
    ASSERT_EQ(painter.barlineXs.size(), 1u);
    // The staff has several barlines, so the highlight has to match one of them; leaving out the
    // indent would shift it by 1500.
    EXPECT_NE(std::find(onPage.begin(), onPage.end(), painter.barlineXs[0]), onPage.end())
        << "highlight drawn at " << painter.barlineXs[0];
    EXPECT_EQ(painter.GetOriginX(), nOrigin);
}

} // namespace
} // namespace qm
