/*
 * Binds each symbol net to a static description: its file name, its class codes, and its extra
 * input and hidden sizes where they differ from the defaults. The derived nets only choose a
 * description; BuiltInNet answers the questions about sizes, codes and weights from it. Loading
 * takes the bare file name and the sizes to the shared weight store, which checks them against the
 * data. A description and its weight data therefore have to change together.
 */
#include "recognition/classify/nets.h"

#include "recognition/classify/netfolder.h"
#include "recognition/classify/netweights.h"
#include "recognition/classify/textlineinputs.h"

namespace qm {
namespace prodigy {

namespace {

// The position in a table is the net's output number and the value is the symbol code reported for
// it, so the order belongs to the trained weights. Here the codes are not sorted: output 0 is code
// 34, output 62 is code 2, and output 68 is code 13, between 7 and 9. Sorting the table would give
// right scores the wrong codes.
constexpr int kAllNetCodes[] = { 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52,
    53, 54, 55, 56, 57, 58, 59, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84,
    85, 86, 87, 88, 89, 90, 91, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 2, 3, 4, 5, 6, 7, 13, 9, 10, 11, 12,
    14, 15, 16, 27, 28, 29, 30, 31, 32, 33, 60, 61, 62, 63, 64, 65, 92, 93, 94, 95 };
constexpr int kDotNetCodes[] = { 15, 171 };
constexpr int kFlagNetCodes[] = { 202, 203, 204, 205, 206, 171 };
// Code 113 is left out, so code minus 96 is not the output number throughout: output 16 is 112 but
// output 17 is 114.
constexpr int kMusicalSymbolsNetCodes[] = { 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
    110, 111, 112, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131,
    132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152,
    153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166 };
constexpr int kNoteheadsNetCodes[] = { 169, 170, 171 };
constexpr int kNetDigitsCodes[] = { 17, 18, 19, 20, 21, 22, 23, 24, 25, 26 };
constexpr int kTimeSignNumbersNetCodes[] = { 173, 174, 175, 176, 177, 178, 179, 180, 183, 171 };
constexpr int kTrillNetCodes[] = { 201, 171 };
// Codes 114 to 117 also stand in the musical symbols table, so a code alone does not tell which
// net gave it.
constexpr int kRestsNetCodes[] = { 114, 115, 116, 117, 194, 195, 197, 198, 199, 200, 171 };
constexpr int kSemicircleTimeSignNetCodes[] = { 125, 126, 171 };
constexpr int kShortTieNetCodes[] = { 207, 208, 171 };
constexpr int kSimileMarkNetCodes[] = { 193, 171 };
constexpr int kSingleDigitsNetCodes[] = { 18, 19, 20, 21, 22, 171 };
// The same codes in the same order as kNoteheadsNetCodes; the two nets differ by file name and so
// by weight data.
constexpr int kSolidNoteheadsNetCodes[] = { 169, 170, 171 };
constexpr int kStemMiddlesNetCodes[] = { 191, 171 };
constexpr int kStemNotesLinesNetCodes[] = { 169, 171 };
constexpr int kStemNotesSpacesNetCodes[] = { 169, 171 };
constexpr int kPedalsNetCodes[] = { 158, 159, 171 };
constexpr int kWholeNotesOnLineNetCodes[] = { 97, 171 };
constexpr int kWholeNotesOnSpaceNetCodes[] = { 97, 171 };
constexpr int kWholeNotesNetCodes[] = { 97, 171 };

// The class count is written by hand and must equal the length of the table: GetClassId uses it as
// its bound, and the expected weight count is computed from it. This is the one description that
// sets extra inputs; the others keep the default of 0.
const TNetDescription kAllNet { "all", 93, kAllNetCodes, kTextLineInputCount };
const TNetDescription kDotNet { "dotNet", 2, kDotNetCodes };
const TNetDescription kFlagNet { "flagNet", 6, kFlagNetCodes };
const TNetDescription kMusicalSymbolsNet { "musicalSymbolsNet", 70, kMusicalSymbolsNetCodes };
const TNetDescription kNoteheadsNet { "noteheadsNet", 3, kNoteheadsNetCodes };
// The file name is the key of the weight data and need not resemble the class name, so renaming
// the class must leave this string alone.
const TNetDescription kNetDigits { "digitRecognitionNet", 10, kNetDigitsCodes };
const TNetDescription kTimeSignNumbersNet { "timeSignNumbersNet", 10, kTimeSignNumbersNetCodes };
const TNetDescription kTrillNet { "TrillNet", 2, kTrillNetCodes };
const TNetDescription kRestsNet { "restsNet", 11, kRestsNetCodes };
const TNetDescription kSemicircleTimeSignNet { "semicircleTimeSignNet", 3, kSemicircleTimeSignNetCodes };
const TNetDescription kShortTieNet { "shortTieNet", 3, kShortTieNetCodes };
const TNetDescription kSimileMarkNet { "SimileMarkNet", 2, kSimileMarkNetCodes };
const TNetDescription kSingleDigitsNet { "SingleDigitsNet", 6, kSingleDigitsNetCodes };
const TNetDescription kSolidNoteheadsNet { "solidNoteheadsNet", 3, kSolidNoteheadsNetCodes };
const TNetDescription kStemMiddlesNet { "stemMiddlesNet", 2, kStemMiddlesNetCodes };
const TNetDescription kStemNotesLinesNet { "stemNotesLinesNet", 2, kStemNotesLinesNetCodes };
const TNetDescription kStemNotesSpacesNet { "stemNotesSpacesNet", 2, kStemNotesSpacesNetCodes };
const TNetDescription kPedalsNet { "pedalsNet", 3, kPedalsNetCodes };
const TNetDescription kWholeNotesOnLineNet { "wholeNotesOnLinesNet", 2, kWholeNotesOnLineNetCodes };
const TNetDescription kWholeNotesOnSpaceNet { "wholeNotesOnSpacesNet", 2, kWholeNotesOnSpaceNetCodes };
const TNetDescription kWholeNotesNet { "wholeNotesNet", 2, kWholeNotesNetCodes };

} // namespace

// Only a reference to the description is kept, so it must outlive the net, as the constants above
// do. Load runs while the object is still a BuiltInNet, so virtual calls made from it reach the
// overrides of this class; an override added in a derived net would not take part. An exception
// from Load leaves the constructor and no net is created.
BuiltInNet::BuiltInNet(const TNetDescription& description, bool bLoadNow)
    : m_description(description)
{
    if (bLoadNow)
        Load();
}

int BuiltInNet::GetClassId(unsigned i) const
{
    // An output number past the table gives 0, a code that none of the tables contains. For
    // dotNet, 1 gives 171 and 2 gives 0; a negative int passed in becomes a huge unsigned value
    // and gives 0 too.
    return i < unsigned(m_description.nClassCount) ? m_description.pClassCodes[i] : 0;
}

std::string BuiltInNet::GetFileName() const
{
    // The two parts are joined as they are, with no separator added. Weight lookups use the bare
    // name, not this path.
    return GetNetFolder() + m_description.lpszFileName;
}

const float* BuiltInNet::GetWeights() const
{
    // The pointer leads into the weight store and holds only until data is installed or removed
    // under this name. It is null without data, and the length is not checked here.
    return FindNetWeights(m_description.lpszFileName, nullptr);
}

std::shared_ptr<const NetParameters> BuiltInNet::LoadParameters()
{
    // Nets with the same file name receive the same immutable parameters. Null comes back when the
    // name has no data, and a length other than GetWeightCount() throws.
    return SharedNetParameters(m_description.lpszFileName, GetWeightCount(), GetClassCount(),
        m_description.nExtraInputs, m_description.nHidden);
}

AllNet::AllNet(bool bLoadNow)
    : BuiltInNet(kAllNet, bLoadNow)
{
}

DotNet::DotNet(bool bLoadNow)
    : BuiltInNet(kDotNet, bLoadNow)
{
}

FlagNet::FlagNet(bool bLoadNow)
    : BuiltInNet(kFlagNet, bLoadNow)
{
}

MusicalSymbolsNet::MusicalSymbolsNet(bool bLoadNow)
    : BuiltInNet(kMusicalSymbolsNet, bLoadNow)
{
}

NoteheadsNet::NoteheadsNet(bool bLoadNow)
    : BuiltInNet(kNoteheadsNet, bLoadNow)
{
}

NetDigits::NetDigits(bool bLoadNow)
    : BuiltInNet(kNetDigits, bLoadNow)
{
}

TimeSignNumbersNet::TimeSignNumbersNet(bool bLoadNow)
    : BuiltInNet(kTimeSignNumbersNet, bLoadNow)
{
}

TrillNet::TrillNet(bool bLoadNow)
    : BuiltInNet(kTrillNet, bLoadNow)
{
}

RestsNet::RestsNet(bool bLoadNow)
    : BuiltInNet(kRestsNet, bLoadNow)
{
}

SemicircleTimeSignNet::SemicircleTimeSignNet(bool bLoadNow)
    : BuiltInNet(kSemicircleTimeSignNet, bLoadNow)
{
}

ShortTieNet::ShortTieNet(bool bLoadNow)
    : BuiltInNet(kShortTieNet, bLoadNow)
{
}

SimileMarkNet::SimileMarkNet(bool bLoadNow)
    : BuiltInNet(kSimileMarkNet, bLoadNow)
{
}

SingleDigitsNet::SingleDigitsNet(bool bLoadNow)
    : BuiltInNet(kSingleDigitsNet, bLoadNow)
{
}

SolidNoteheadsNet::SolidNoteheadsNet(bool bLoadNow)
    : BuiltInNet(kSolidNoteheadsNet, bLoadNow)
{
}

StemMiddlesNet::StemMiddlesNet(bool bLoadNow)
    : BuiltInNet(kStemMiddlesNet, bLoadNow)
{
}

StemNotesLinesNet::StemNotesLinesNet(bool bLoadNow)
    : BuiltInNet(kStemNotesLinesNet, bLoadNow)
{
}

StemNotesSpacesNet::StemNotesSpacesNet(bool bLoadNow)
    : BuiltInNet(kStemNotesSpacesNet, bLoadNow)
{
}

PedalsNet::PedalsNet(bool bLoadNow)
    : BuiltInNet(kPedalsNet, bLoadNow)
{
}

// The three whole-note nets share the codes 97 and 171 and are told apart by file name alone.
WholeNotesOnLineNet::WholeNotesOnLineNet(bool bLoadNow)
    : BuiltInNet(kWholeNotesOnLineNet, bLoadNow)
{
}

WholeNotesOnSpaceNet::WholeNotesOnSpaceNet(bool bLoadNow)
    : BuiltInNet(kWholeNotesOnSpaceNet, bLoadNow)
{
}

WholeNotesNet::WholeNotesNet(bool bLoadNow)
    : BuiltInNet(kWholeNotesNet, bLoadNow)
{
}

} // namespace prodigy
} // namespace qm
