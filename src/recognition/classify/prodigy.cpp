/*
 * Answers questions about rectangles of one page image by sending each to the net made for it. The
 * single-net entries meet in Classify, which checks that net and image are present, reuses earlier
 * answers and reports to the observer. Text goes another way: a scanner splits the rectangle into
 * objects and a recogniser reads them with the character net. Set the image and load the nets
 * before asking, because a question asked too early gets an empty result.
 */
#include "recognition/classify/prodigy.h"

#include "recognition/classify/textlineinputs.h"
#include "recognition/classify/textsymbolrecognizer.h"
#include "recognition/classify/verscanner.h"

namespace qm {
namespace prodigy {

Prodigy::Prodigy() = default;

Prodigy::~Prodigy() = default;

void Prodigy::SetImage(SharedImage image)
{
    m_images.clear();
    m_answers.clear();
    // A caller that needs a context must set it after the image, not before.
    m_pContext = nullptr;
    m_images.push_back(std::move(image));
}

void Prodigy::PrepareImage(Image& image)
{
    // A tie counts as light and stays as it is. Inverting swaps the two sides of the 128 limit
    // (127 becomes 128), so a second call leaves the image alone: 60 dark and 40 light pixels
    // become 40 dark and 60 light.
    if (IsImageMostlyDark(image))
        InvertImage(image);
}

const SharedImage& Prodigy::GetImage() const
{
    // Gives the returned reference something to refer to while no image is set. Otherwise it
    // refers into m_images, so it must not be kept across SetImage.
    static const SharedImage s_none;
    return m_images.empty() ? s_none : m_images.front();
}

std::vector<LearnedNet*> Prodigy::GetNetsInLoadOrder()
{
    // The caller can reload or change nets through these pointers, which would make kept answers
    // stale. Fetch the list again before each such change, since the clearing happens only at this
    // call.
    m_answers.clear();
    return { &m_allNet, &m_musicalSymbolsNet, &m_noteheadsNet, &m_dotNet, &m_netDigits, &m_timeSignNumbersNet,
        &m_flagNet, &m_trillNet, &m_restsNet, &m_shortTieNet, &m_simileMarkNet, &m_singleDigitsNet,
        &m_solidNoteheadsNet, &m_stemMiddlesNet, &m_stemNotesLinesNet, &m_stemNotesSpacesNet, &m_pedalsNet,
        &m_semicircleTimeSignNet, &m_wholeNotesOnLineNet, &m_wholeNotesOnSpaceNet, &m_wholeNotesNet };
}

void Prodigy::LoadAll()
{
    m_answers.clear();
    for (LearnedNet* pNet : GetNetsInLoadOrder()) {
        // After an exception a further call goes on with the nets that are still unloaded.
        if (!pNet->IsLoaded())
            pNet->Load();
    }
}

namespace {
Prodigy::ClassifyObserver& Observer()
{
    // One observer serves all net sets and no lock guards it, hence the rule to set it before
    // recognition starts.
    static Prodigy::ClassifyObserver s_observer;
    return s_observer;
}
} // namespace

void Prodigy::SetClassifyObserver(ClassifyObserver observer)
{
    Observer() = std::move(observer);
}

SymbolData Prodigy::Classify(LearnedNet& net, const TRect& rect, const float* pExtraInputs)
{
    SymbolData result;
    const SharedImage& image = GetImage();
    // Without net or image the zero result is returned but not stored, so the same question
    // reaches the net once it is loaded.
    if (net.IsLoaded() && image) {
        // Extra inputs vary with the question: those answers are not kept.
        if (pExtraInputs) {
            net.ClassifyBest(*image, rect, result, pExtraInputs);
        } else {
            // The net's address is part of the key, because two nets may be asked about the same
            // rectangle and answer differently. All four rectangle values must match; a shift by
            // one pixel is a new question.
            const auto key = std::make_tuple(&net, rect.x, rect.y, rect.width, rect.height);
            const auto known = m_answers.find(key);
            if (known != m_answers.end()) {
                result = known->second;
            } else {
                net.ClassifyBest(*image, rect, result, nullptr);
                m_answers.emplace(key, result);
            }
        }
        // Stands outside the branches so that repeated answers taken from m_answers are reported
        // as well as fresh ones.
        if (Observer())
            Observer()(net.GetFileName(), rect, result.code);
    }
    return result;
}

SymbolData Prodigy::ClassifyDot(const TRect& rect)
{
    return Classify(m_dotNet, rect);
}
SymbolData Prodigy::ClassifyFlag(const TRect& rect)
{
    return Classify(m_flagNet, rect);
}
SymbolData Prodigy::ClassifyNotehead(const TRect& rect)
{
    return Classify(m_noteheadsNet, rect);
}
SymbolData Prodigy::ClassifyPedal(const TRect& rect)
{
    return Classify(m_pedalsNet, rect);
}
SymbolData Prodigy::ClassifyRest(const TRect& rect)
{
    return Classify(m_restsNet, rect);
}
SymbolData Prodigy::ClassifySemicircleTimeSign(const TRect& rect)
{
    return Classify(m_semicircleTimeSignNet, rect);
}
SymbolData Prodigy::ClassifyTimeSignNumber(const TRect& rect)
{
    return Classify(m_timeSignNumbersNet, rect);
}
SymbolData Prodigy::ClassifyShortTie(const TRect& rect)
{
    return Classify(m_shortTieNet, rect);
}
SymbolData Prodigy::ClassifySimileMark(const TRect& rect)
{
    return Classify(m_simileMarkNet, rect);
}
SymbolData Prodigy::ClassifySingleDigit(const TRect& rect)
{
    return Classify(m_singleDigitsNet, rect);
}
SymbolData Prodigy::ClassifySolidNotehead(const TRect& rect)
{
    return Classify(m_solidNoteheadsNet, rect);
}
SymbolData Prodigy::ClassifyStemMiddle(const TRect& rect)
{
    return Classify(m_stemMiddlesNet, rect);
}
SymbolData Prodigy::ClassifyStemNoteOnLine(const TRect& rect)
{
    return Classify(m_stemNotesLinesNet, rect);
}
SymbolData Prodigy::ClassifyStemNoteInSpace(const TRect& rect)
{
    return Classify(m_stemNotesSpacesNet, rect);
}
SymbolData Prodigy::ClassifyTrill(const TRect& rect)
{
    return Classify(m_trillNet, rect);
}
SymbolData Prodigy::ClassifyWholeNote(const TRect& rect)
{
    return Classify(m_wholeNotesNet, rect);
}
SymbolData Prodigy::ClassifyWholeNoteOnLine(const TRect& rect)
{
    return Classify(m_wholeNotesOnLineNet, rect);
}
SymbolData Prodigy::ClassifyWholeNoteInSpace(const TRect& rect)
{
    return Classify(m_wholeNotesOnSpaceNet, rect);
}

SharedSymbolData Prodigy::ClassifyMusicalSymbol(const TRect& rect)
{
    // The result is a new object, so a caller changing it does not alter the answer kept in
    // m_answers.
    return std::make_shared<SymbolData>(Classify(m_musicalSymbolsNet, rect));
}

SharedSymbolData Prodigy::ClassifyCharacter(const TRect& rect)
{
    // A character asked about on its own is a line of its own.
    const TTextLineInputs line = TextLineGeometry({}).InputsFor(rect);
    return std::make_shared<SymbolData>(Classify(m_allNet, rect, line.data()));
}

void Prodigy::RecognizeText(const TRect& rect, std::vector<SharedComplexSymbol>& symbols, int nCandidates)
{
    const SharedImage& image = GetImage();
    // Leaves symbols as it was, including anything the caller collected earlier.
    if (!m_allNet.IsLoaded() || !image)
        return;
    VerScanner scanner(image, rect);
    // Run has to precede TakeObjects, since the recogniser works on the objects the scan found.
    scanner.Run();
    const std::vector<SharedVerObject> objects = scanner.TakeObjects();
    TextSymbolRecognizer recognizer(image, rect, m_allNet, objects, symbols, nCandidates, m_pContext);
    recognizer.Run();
}

} // namespace prodigy
} // namespace qm
