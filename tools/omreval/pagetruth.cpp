/*
 * Loads a page's truth from a JSON file and checks it while reading, so that entries point at
 * systems, staves and measures that exist. CTruthReader wraps one JSON object with a text saying
 * where it stands and throws TTruthFault on the first value that does not fit; Load turns that
 * into a message and a false return. Systems are read first, then measures, then the entries that
 * refer to them, since each step sets the index ranges for the next. MeasuresBySystem regroups the
 * loaded measures for the comparison.
 */
#include "pagetruth.h"

#include "notescorer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace qm::omr {
namespace {

// The first fault found while reading, as the message the loader returns.
struct TTruthFault : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Pages are far smaller; anything larger is not a page's truth.
constexpr qint64 kMaxTruthBytes = 64 * 1024 * 1024;
// The upper bound Int uses unless the caller gives another, and the limit for a system's declared
// bar count.
constexpr int kMaxIndex = 100000;

// The location text grows with each level, so a fault deep in the file reads like page.json:
// notes[3]: "pitch" is not a whole number from 0 to 127.
class CTruthReader
{
public:
    CTruthReader(const QJsonObject& object, std::string where)
        : m_object(object)
        , m_where(std::move(where))
    {
    }

    // An explicit JSON null is not undefined and passes here; the type tests in the callers turn
    // it away.
    QJsonValue Value(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            throw TTruthFault(m_where + ": no \"" + key + "\"");
        return value;
    }
    int Int(const char* key, int lowest = 0, int highest = kMaxIndex) const
    {
        const QJsonValue value = Value(key);
        const double number = value.toDouble(-1e300);
        // The cast to int and back exposes fractions: 2.5 becomes 2 and differs. Both ends of the
        // range are allowed, and a highest below lowest leaves no number that fits.
        if (!value.isDouble() || number != double(int(number)) || number < lowest || number > highest)
            throw TTruthFault(m_where + ": \"" + key + "\" is not a whole number from "
                + std::to_string(lowest) + " to " + std::to_string(highest));
        return int(number);
    }
    // The fallback covers a missing key alone and is not held to the range; a value that is
    // present but wrong still throws.
    int IntOr(const char* key, int fallback, int lowest, int highest) const
    {
        return m_object.contains(QLatin1String(key)) ? Int(key, lowest, highest) : fallback;
    }
    std::string String(const char* key) const
    {
        const QJsonValue value = Value(key);
        if (!value.isString())
            throw TTruthFault(m_where + ": \"" + key + "\" is not a string");
        return value.toString().toStdString();
    }
    long long Ticks(const char* key) const
    {
        long long ticks = 0;
        // Going through String means a length has to be written as text: a JSON number such as
        // 0.375 is refused before any parsing.
        if (!ParseTicks(String(key), ticks, true))
            throw TTruthFault(m_where + ": \"" + key + "\" is not a fraction such as 3/8 from 0 up");
        return ticks;
    }
    bool Bool(const char* key, bool fallback) const
    {
        // Looked up directly instead of through Value, which would throw for the missing key that
        // is allowed here.
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return fallback;
        if (!value.isBool())
            throw TTruthFault(m_where + ": \"" + key + "\" is not true or false");
        return value.toBool();
    }
    // Calls read(reader of the entry) for every object of the array (an absent array is empty).
    template <typename Read> void Each(const char* key, bool required, Read read) const
    {
        // A required key that is missing falls through to the array test and is reported as not
        // being a list.
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() && !required)
            return;
        if (!value.isArray())
            throw TTruthFault(m_where + ": \"" + key + "\" is not a list");
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            const std::string where = m_where + ": " + key + "[" + std::to_string(i) + "]";
            if (!array[i].isObject())
                throw TTruthFault(where + " is not an object");
            // The nested reader is a temporary that ends with this call, so a callback must copy
            // what it wants to keep.
            read(CTruthReader(array[i].toObject(), where));
        }
    }
    const std::string& Where() const { return m_where; }

private:
    QJsonObject m_object;
    std::string m_where;
};

} // namespace

// Starts from a default object and goes back to one on a fault, so after a false return no part of
// the file remains. Exceptions other than TTruthFault pass through to the caller.
bool TPageTruth::Load(const std::string& path, std::string* pError)
{
    *this = TPageTruth();
    try {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            throw TTruthFault(path + ": cannot be read");
        // Tested before readAll, so an oversized file is not pulled into memory.
        if (file.size() > kMaxTruthBytes)
            throw TTruthFault(path + ": larger than any page's truth");
        QJsonParseError parse {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
        if (parse.error != QJsonParseError::NoError)
            throw TTruthFault(path + ": not JSON (" + parse.errorString().toStdString() + " at byte "
                + std::to_string(parse.offset) + ")");
        if (!document.isObject())
            throw TTruthFault(path + ": not a JSON object");
        const CTruthReader page(document.object(), path);
        if (page.Int("format", 0, 1000) != 1)
            throw TTruthFault(path + ": format " + std::to_string(page.Int("format")) + " is not format 1");
        name = page.String("name");
        look = page.String("look");
        degradation = page.String("degradation");
        dpi = page.Int("dpi", 1, 10000);
        stavesPerSystem = page.Int("staves_per_system", 1, 1000);
        page.Each("systems", true, [&](const CTruthReader& entry) {
            systems.push_back(TTruthSystem { entry.Int("measures", 0, kMaxIndex) });
        });
        // With no systems the highest allowed index becomes -1, which refuses any measure entry.
        const int systemCount = int(systems.size());
        page.Each("measures", true, [&](const CTruthReader& entry) {
            TTruthMeasure measure;
            measure.system = entry.Int("system", 0, systemCount - 1);
            measure.time = entry.String("time");
            measure.length = entry.Ticks("length");
            // System numbers may repeat or rise but not fall, which keeps each system's measures
            // together in one run of the list.
            if (!measures.empty() && measure.system < measures.back().system)
                throw TTruthFault(entry.Where() + ": measures out of page order");
            measures.push_back(measure);
        });
        // Each system's bar count must be the count of its measures.
        std::vector<int> counted(systems.size(), 0);
        // The index fits because Int has already limited it to the systems read above.
        for (const TTruthMeasure& measure : measures)
            ++counted[std::size_t(measure.system)];
        for (int s = 0; s < systemCount; ++s)
            if (counted[std::size_t(s)] != systems[std::size_t(s)].measures)
                throw TTruthFault(path + ": system " + std::to_string(s) + " has "
                    + std::to_string(systems[std::size_t(s)].measures) + " measures but "
                    + std::to_string(counted[std::size_t(s)]) + " are listed");
        const int measureCount = int(measures.size());
        const int staffCount = stavesPerSystem;
        // system, staff and measure of an entry, the measure within the system.
        const auto place = [&](const CTruthReader& entry, int& system, int& staff, int& measure) {
            system = entry.Int("system", 0, systemCount - 1);
            staff = entry.Int("staff", 0, staffCount - 1);
            measure = entry.Int("measure", 0, measureCount - 1);
            if (measures[std::size_t(measure)].system != system)
                throw TTruthFault(entry.Where() + ": measure " + std::to_string(measure)
                    + " is not in system " + std::to_string(system));
        };
        const auto readEvent = [&](const CTruthReader& entry, bool bNote) {
            TTruthEvent event;
            place(entry, event.system, event.staff, event.measure);
            event.onset = entry.Ticks("onset");
            event.duration = entry.Ticks("duration");
            event.written = entry.Ticks("written");
            // For a rest both fields keep their defaults, even if its entry has such keys.
            if (bNote) {
                event.pitch = entry.Int("pitch", 0, 127);
                event.grace = entry.Bool("grace", false);
            }
            return event;
        };
        page.Each("notes", true, [&](const CTruthReader& entry) { notes.push_back(readEvent(entry, true)); });
        page.Each(
            "rests", false, [&](const CTruthReader& entry) { rests.push_back(readEvent(entry, false)); });
        page.Each("clefs", false, [&](const CTruthReader& entry) {
            TTruthClef clef;
            place(entry, clef.system, clef.staff, clef.measure);
            clef.onset = entry.Ticks("onset");
            clef.sign = entry.String("sign");
            // A clef may leave out its line and octave, which then are 0. The sign is kept as
            // written; its meaning is decided where clefs are compared.
            clef.line = entry.IntOr("line", 0, 0, 6);
            clef.octave = entry.IntOr("octave", 0, -3, 3);
            clefs.push_back(clef);
        });
        page.Each("keys", false, [&](const CTruthReader& entry) {
            TTruthKey key;
            place(entry, key.system, key.staff, key.measure);
            key.fifths = entry.Int("fifths", -7, 7);
            keys.push_back(key);
        });
        page.Each("times", false, [&](const CTruthReader& entry) {
            TTruthTime time;
            place(entry, time.system, time.staff, time.measure);
            time.beats = entry.Int("beats", 1, 1000);
            time.beatType = entry.Int("beat_type", 1, 1024);
            times.push_back(time);
        });
        page.Each("dynamics", false, [&](const CTruthReader& entry) {
            TTruthDynamic dynamic;
            place(entry, dynamic.system, dynamic.staff, dynamic.measure);
            dynamic.onset = entry.Ticks("onset");
            dynamic.text = entry.String("text");
            dynamics.push_back(dynamic);
        });
    } catch (const TTruthFault& fault) {
        // Entries read before the fault may already be in the lists, hence the second reset. A
        // caller that wants no message passes null.
        if (pError)
            *pError = fault.what();
        *this = TPageTruth();
        return false;
    }
    return true;
}

std::vector<std::vector<int>> TPageTruth::MeasuresBySystem() const
{
    // Sized from the systems, not the measures, so a system without bars keeps an empty list and
    // later ones keep their index. Systems of 2 and 3 measures give {0, 1} and {2, 3, 4}, as
    // indexes into measures.
    std::vector<std::vector<int>> bySystem(systems.size());
    for (int m = 0; m < int(measures.size()); ++m)
        bySystem[std::size_t(measures[std::size_t(m)].system)].push_back(m);
    return bySystem;
}

} // namespace qm::omr
